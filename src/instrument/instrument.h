#pragma once

#include "state/all_v.h"

#include <QString>

#include <array>
#include <functional>

class LinkSession;

// The operations on the instrument that the window and the logger both run, on the link in
// use: a command, the identification (Check), continuous reading (Quick Start).
//
// Lives on the thread that runs the link's receive steps. The identification waits for the
// instrument's replies with `wait`, which keeps that thread's event loop running (the window
// stays responsive), so the link may close or change during a wait: after every wait the
// identification is abandoned when the link it started on is no longer the one in use, or
// when `abandon` says so (the window is closing).
class Instrument {
public:
    using Wait = std::function<void(int ms)>;
    // `interpret` is the interpreter's pass over the pending bytes of rx_buf.
    Instrument(ALL_V& v, LinkSession& link, std::function<void()> interpret, Wait wait);

    void set_abandon(std::function<bool()> abandon) { abandon_ = std::move(abandon); }

    // Sends `text` and CR LF on the link in use; send_str holds it.
    void send(const QString& text);
    // Sends the fixed command of a control ("btn_DCV" sends "CONF:VOLT").
    void send_fixed(const char* control);

    enum class Check {
        abandoned,  // the link went, or the caller gave up, while waiting
        silent,     // no reply to the identification request
        identified, // fields hold the reply's four fields
    };
    // Check: clears what is pending, asks the instrument who it is and reads its reply into
    // `fields` (manufacturer, model, serial number, information). Readings stay held
    // (check_hold) until start_reading(). An instrument that is streaming already sends
    // readings around its answer: the answer is the first line within the wait that does not
    // read as a reading; silent when there is none.
    Check identify(std::array<QString, 4>& fields);

    // Quick Start after the identification: takes what is pending and starts continuous
    // reading. False when there is no link.
    bool start_reading();

    // The instrument functions a reading can be set to, by the names the window's buttons
    // carry without their "btn_" ("DCV", ..., "PT1000"); the fixed command of "btn_" + name.
    static const std::array<const char*, 12>& function_names();

private:
    bool gone(std::int32_t port) const;

    ALL_V& v_;
    LinkSession& link_;
    std::function<void()> interpret_;
    Wait wait_;
    std::function<bool()> abandon_;
};

// The operator's commands to the instrument, the identification (Check), Quick Start, and the
// window side of the response interpreter: reply memo, table and chart, traffic log.
#include "app/frm_main.h"

#include "instrument/instrument.h"
#include "instrument/wait.h"
#include "journal/journal_batch.h"
#include "link/com_io.h"
#include "link/com_receive.h"
#include "link/link_session.h"
#include "presentation/measurement_table.h"
#include "presentation/reply_memo.h"
#include "presentation/trend_chart_view.h"
#include "protocol/commands.h"
#include "protocol/interpret_rx.h"
#include "protocol/recall_step.h"
#include "protocol/rx_sink.h"
#include "ui_frm_main.h"

#include <QTimer>

#include <vector>

namespace {

// What the interpreter shows goes into this window's widgets, on the window thread (every
// pass runs there).
class FormRxSink : public RxSink {
public:
    FormRxSink(TForm1& form, QPlainTextEdit& memo)
        : form_(form), table_(form.table()), chart_(form.chart()), memo_(memo, kReplyMemoLines) {}

    // Shown with the next frame, like the table's rows and the chart's points.
    void show_replies(const QStringList& lines) override { memo_.append(lines); }

    void add_reading(const RecordView& r) override { add(r, RecordSource::live); }
    void add_read_back(const RecordView& r) override { add(r, RecordSource::read_back); }

    // Readings that arrive while the table is being replaced are kept here, whole, until it
    // has been: the journal numbers a reading by its table row, which is known only then.
    void hold() { holding_ = true; }
    void release() {
        holding_ = false;
        for (std::size_t i = 0; i < held_.size(); ++i)
            add(held_[i], held_sources_[i]);
        held_.clear();
        held_sources_.clear();
    }

    void log_traffic(const QString& entry) override {
        if (TrafficLog* log = form_.traffic_log())
            log->append(entry);
    }

private:
    void add(const RecordView& r, RecordSource source) {
        if (holding_) {
            held_.push_back(r);
            held_sources_.push_back(source);
            return;
        }
        table_.grid_add_row(r);
        chart_.chart_add_last(r);
        form_.journal_record(r, source);
    }

    TForm1& form_;
    MeasurementTable& table_;
    TrendChartView& chart_;
    ReplyMemo memo_;
    bool holding_ = false;
    RecordStore held_;
    std::vector<RecordSource> held_sources_;
};

} // namespace

void TForm1::hold_readings() {
    static_cast<FormRxSink&>(*rx_sink_).hold();
}

void TForm1::release_readings() {
    static_cast<FormRxSink&>(*rx_sink_).release();
}

void TForm1::wire_protocol() {
    rx_sink_ = std::make_unique<FormRxSink>(*this, *ui_->mmo_re);
    // Received bytes go from the session's receive step straight to the interpreter and on
    // to the table, the chart and the memo, without passing through this window.
    link_->set_interpreter([&v = v_, sink = rx_sink_.get()] { ::interpret_rx(v, *sink); });
    instrument_ = std::make_unique<Instrument>(
        v_, *link_, [this] { interpret_rx(); }, wait_ms);
    instrument_->set_abandon([this] { return closing_; });

    // A read-back whose bytes stopped coming ends with what arrived, so that reception goes
    // on; between receive steps, on the window thread like them.
    auto* recall_watch = new QTimer(this);
    recall_watch->setObjectName(QStringLiteral("recall_watch"));
    recall_watch->setInterval(250);
    connect(recall_watch, &QTimer::timeout, this, [this] {
        if (recall_stalled(v_, steady_ms()))
            end_read_back();
    });
    recall_watch->start();

    const std::pair<QPushButton*, void (TForm1::*)()> clicks[] = {
        {ui_->btn_DCV, &TForm1::btn_DCVClick},     {ui_->btn_ACV, &TForm1::btn_ACVClick},
        {ui_->btn_DCA, &TForm1::btn_DCAClick},     {ui_->btn_ACA, &TForm1::btn_ACAClick},
        {ui_->btn_DCmA, &TForm1::btn_DCmAClick},   {ui_->btn_ACmA, &TForm1::btn_ACmAClick},
        {ui_->btn_RES, &TForm1::btn_RESClick},     {ui_->btn_FRE, &TForm1::btn_FREClick},
        {ui_->btn_TCK, &TForm1::btn_TCKClick},     {ui_->btn_TCJ, &TForm1::btn_TCJClick},
        {ui_->btn_PT100, &TForm1::btn_PT100Click}, {ui_->btn_PT1000, &TForm1::btn_PT1000Click},
        {ui_->btn_Read, &TForm1::btn_ReadClick},   {ui_->btn_output, &TForm1::btn_outputClick},
        {ui_->btn_time, &TForm1::btn_timeClick},   {ui_->btn_set_time, &TForm1::btn_set_timeClick},
        {ui_->btn_Log, &TForm1::btn_LogClick},     {ui_->btn_Send, &TForm1::btn_SendClick},
        {ui_->btn_Check, &TForm1::btn_CheckClick}, {ui_->btn_QS, &TForm1::btn_QSClick},
    };
    for (auto [button, handler] : clicks)
        connect(button, &QPushButton::clicked, this, handler);
}

void TForm1::interpret_rx() {
    ::interpret_rx(v_, *rx_sink_);
}

void TForm1::end_read_back() {
    recall_end(v_, *rx_sink_);
}

void TForm1::send_command(const QString& text) {
    instrument_->send(text);
}

void TForm1::send_fixed(const char* control) {
    instrument_->send_fixed(control);
}

void TForm1::btn_DCVClick() {
    send_fixed("btn_DCV");
}
void TForm1::btn_ACVClick() {
    send_fixed("btn_ACV");
}
void TForm1::btn_DCAClick() {
    send_fixed("btn_DCA");
}
void TForm1::btn_ACAClick() {
    send_fixed("btn_ACA");
}
void TForm1::btn_DCmAClick() {
    send_fixed("btn_DCmA");
}
void TForm1::btn_ACmAClick() {
    send_fixed("btn_ACmA");
}
void TForm1::btn_RESClick() {
    send_fixed("btn_RES");
}
void TForm1::btn_FREClick() {
    send_fixed("btn_FRE");
}
void TForm1::btn_TCKClick() {
    send_fixed("btn_TCK");
}
void TForm1::btn_TCJClick() {
    send_fixed("btn_TCJ");
}
void TForm1::btn_PT100Click() {
    send_fixed("btn_PT100");
}
void TForm1::btn_PT1000Click() {
    send_fixed("btn_PT1000");
}
void TForm1::btn_timeClick() {
    send_fixed("btn_time");
}

void TForm1::btn_ReadClick() {
    const QString text = read_command(ui_->edt_Read->text());
    if (command_fits(text))
        send_command(text);
}

void TForm1::btn_outputClick() {
    const QString text = output_command(ui_->edt_output->text());
    if (command_fits(text))
        send_command(text);
}

void TForm1::btn_set_timeClick() {
    send_command(set_time_command(QDateTime::currentDateTime()));
}

void TForm1::btn_LogClick() {
    const std::optional<QString> text = log_command(
        ui_->cbb_target->currentIndex(), ui_->edt_Number->text(), ui_->edt_Interval->text());
    if (!text) {
        v_.send_str.clear();
        return;
    }
    if (command_fits(*text))
        send_command(*text);
}

void TForm1::btn_SendClick() {
    // An empty line, or one too long to go out whole, sends nothing.
    if (const std::optional<QString> text = line_command(ui_->edt_COM_line->text()))
        send_command(*text);
}

// Check: identify the instrument. The waits run the event loop, so the user can close the
// port, choose another link or close the window meanwhile; the instrument abandons the
// sequence then. A second Check or Quick Start while one runs is ignored.
bool TForm1::identify() {
    end_read_back(); // a dump still being read would take every reply as values
    if (v_.debug_on)
        show_debug_window();
    QLineEdit* const shown[] = {ui_->edt_Manu_F, ui_->edt_Model, ui_->edt_SN, ui_->edt_Remark};
    for (QLineEdit* field : shown)
        field->clear();
    std::array<QString, 4> fields;
    const Instrument::Check check = instrument_->identify(fields);
    if (check != Instrument::Check::identified)
        return check != Instrument::Check::abandoned;
    const char* keys[] = {"manufacturer", "model", "serial", "information"};
    for (std::size_t i = 0; i < fields.size(); ++i) {
        shown[i]->setText(fields[i]);
        journal_value(QLatin1String(keys[i]), fields[i]);
    }
    return true;
}

void TForm1::btn_CheckClick() {
    if (identifying_)
        return;
    identifying_ = true;
    identify();
    identifying_ = false;
}

void TForm1::btn_QSClick() {
    if (identifying_)
        return;
    identifying_ = true;
    const bool go_on = identify();
    identifying_ = false;
    if (go_on)
        instrument_->start_reading();
}

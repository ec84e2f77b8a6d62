#pragma once

#include "journal/session_store.h"
#include "state/language_state.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <vector>

class UserDialogs;

namespace Ui {
class SessionsWindow;
}

// A journal's time ("2026-12-13T14:05:09+01:00") as the program shows it, "2026-12-13
// 14:05:09"; a text that is no such time is shown as it is.
QString session_time_text(const QString& iso);

// File > Sessions...: the journals of the sessions folder, newest first, to open in the main
// window or to delete. Not modal, so the table and chart stay in reach while it is open. The
// list is read again each time the window is shown and after a deletion; its texts follow the
// language at every show and at retranslate().
class SessionsWindow : public QDialog {
    Q_OBJECT

public:
    // Opens the journal at `path` in the main window; false when it was not opened (the main
    // window has said why).
    using OpenSession = std::function<bool(const QString& path)>;

    SessionsWindow(const LanguageState& v, QString folder, UserDialogs& dialogs, OpenSession open,
                   QWidget* parent = nullptr);
    ~SessionsWindow() override;

    void refresh();
    void retranslate();
    const std::vector<SessionSummary>& sessions() const { return sessions_; }
    // Selects the session in row `row` of the list (-1: none).
    void select(int row);

    void btn_OpenClick();
    void btn_DeleteClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    const SessionSummary* chosen() const;
    void update_buttons();
    void fill_rows();

    const LanguageState& v_;
    const QString folder_;
    UserDialogs& dialogs_;
    OpenSession open_;
    std::unique_ptr<Ui::SessionsWindow> ui_;
    std::vector<SessionSummary> sessions_;
};

#include "app/sessions_window.h"

#include "app/user_dialogs.h"
#include "i18n/lan_apply.h"
#include "ui_sessions_window.h"

#include <QDateTime>
#include <QHeaderView>
#include <QLocale>
#include <QScrollBar>
#include <QTableWidgetItem>

#include <algorithm>

namespace {

enum Column { kStart, kEnd, kInstrument, kLink, kReadings, kSize, kColumns };
constexpr int kHeaderTexts[kColumns] = {147, 148, 149, 150, 151, 152};

bool in_use(const SessionSummary& s) {
    return s.state == SessionSummary::State::running ||
           s.state == SessionSummary::State::publishing;
}

} // namespace

QString session_time_text(const QString& iso) {
    const QDateTime t = QDateTime::fromString(iso, Qt::ISODate);
    // Read with its offset, the time stays the one of the bench, whatever zone reads it back.
    return t.isValid() ? t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : iso;
}

SessionsWindow::SessionsWindow(const LanguageState& v, QString folder, UserDialogs& dialogs,
                               OpenSession open, QWidget* parent)
    : QDialog(parent), v_(v), folder_(std::move(folder)), dialogs_(dialogs), open_(std::move(open)),
      ui_(std::make_unique<Ui::SessionsWindow>()) {
    ui_->setupUi(this);
    QHeaderView* header = ui_->tbl_sessions->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    header->setStretchLastSection(true);
    connect(ui_->btn_Open, &QPushButton::clicked, this, &SessionsWindow::btn_OpenClick);
    connect(ui_->btn_Delete, &QPushButton::clicked, this, &SessionsWindow::btn_DeleteClick);
    connect(ui_->btn_Close, &QPushButton::clicked, this, &QDialog::close);
    connect(ui_->tbl_sessions, &QTableWidget::itemSelectionChanged, this,
            &SessionsWindow::update_buttons);
    connect(ui_->tbl_sessions, &QTableWidget::cellDoubleClicked, this,
            &SessionsWindow::btn_OpenClick);
    retranslate();
    refresh();
}

SessionsWindow::~SessionsWindow() = default;

void SessionsWindow::showEvent(QShowEvent* event) {
    retranslate();
    refresh();
    // Wide enough for every column in the current language, so that no heading is cut off.
    QTableWidget* t = ui_->tbl_sessions;
    int needed = 2 * t->frameWidth() + t->verticalScrollBar()->sizeHint().width();
    QHeaderView* header = t->horizontalHeader();
    t->resizeColumnsToContents();
    // The last column stretches over what is left, so its own width is no measure.
    for (int c = 0; c + 1 < kColumns; ++c)
        needed += header->sectionSize(c);
    needed += std::max(header->sectionSizeHint(kSize),
                       t->fontMetrics().horizontalAdvance(QStringLiteral("0000.0 MB  ")));
    const QMargins m = layout()->contentsMargins();
    // Headings and cells are measured before the window's style has polished them; the slack
    // keeps the last column whole all the same.
    needed += m.left() + m.right() + 40;
    if (width() < needed)
        resize(needed, height());
    QDialog::showEvent(event);
}

void SessionsWindow::retranslate() {
    setWindowTitle(v_.text(146));
    QStringList headers;
    for (int k : kHeaderTexts)
        headers << v_.text(k);
    ui_->tbl_sessions->setHorizontalHeaderLabels(headers);
    ui_->btn_Open->setText(shown_text(v_.text(156)));
    ui_->btn_Delete->setText(shown_text(v_.text(157)));
    ui_->btn_Close->setText(shown_text(v_.text(158)));
    fill_rows(); // the state words are the language's
}

void SessionsWindow::refresh() {
    const QString was = chosen() ? chosen()->path : QString();
    sessions_ = list_sessions(folder_);
    fill_rows();
    int row = sessions_.empty() ? -1 : 0;
    for (std::size_t i = 0; i < sessions_.size(); ++i)
        if (sessions_[i].path == was)
            row = int(i);
    select(row);
}

void SessionsWindow::fill_rows() {
    QTableWidget* t = ui_->tbl_sessions;
    const int row = t->currentRow();
    const QSignalBlocker quiet(t);
    t->setRowCount(int(sessions_.size()));
    const QLocale c = QLocale::c();
    for (int r = 0; r < int(sessions_.size()); ++r) {
        const SessionSummary& s = sessions_[std::size_t(r)];
        using State = SessionSummary::State;
        QString end;
        switch (s.state) {
        case State::ended:
            end = session_time_text(s.ended);
            break;
        case State::interrupted:
            end = v_.text(153);
            break;
        case State::running:
            end = v_.text(154);
            break;
        case State::publishing:
            end = v_.text(177);
            break;
        case State::unreadable:
            end = v_.text(155);
            break;
        }
        const bool readable = s.state != State::unreadable;
        QStringList instrument;
        for (const QString& part : {s.identification[1], s.identification[2]})
            if (!part.isEmpty())
                instrument << part;
        const QString texts[kColumns] = {
            // A file that is no journal has no start to show: its name tells it apart.
            readable ? session_time_text(s.started) : s.file_name,
            end,
            instrument.join(u' '),
            s.link,
            readable ? c.toString(s.readings) : QString(),
            c.formattedDataSize(s.size, 1, QLocale::DataSizeTraditionalFormat),
        };
        for (int col = 0; col < kColumns; ++col) {
            auto* item = new QTableWidgetItem(texts[col]);
            item->setToolTip(s.path);
            if (col == kReadings || col == kSize)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            t->setItem(r, col, item);
        }
    }
    if (row >= 0 && row < t->rowCount())
        t->selectRow(row);
    update_buttons();
}

void SessionsWindow::select(int row) {
    if (row < 0 || row >= ui_->tbl_sessions->rowCount())
        ui_->tbl_sessions->clearSelection();
    else
        ui_->tbl_sessions->selectRow(row);
    update_buttons();
}

const SessionSummary* SessionsWindow::chosen() const {
    const QList<QTableWidgetItem*> items = ui_->tbl_sessions->selectedItems();
    if (items.isEmpty())
        return nullptr;
    const int row = items.first()->row();
    return row < int(sessions_.size()) ? &sessions_[std::size_t(row)] : nullptr;
}

void SessionsWindow::update_buttons() {
    const SessionSummary* s = chosen();
    ui_->btn_Open->setEnabled(s != nullptr);
    // The journal a program is writing or publishing stays; it is listed so that it can be
    // opened.
    ui_->btn_Delete->setEnabled(s && !in_use(*s));
}

void SessionsWindow::btn_OpenClick() {
    const SessionSummary* s = chosen();
    if (s && open_ && open_(s->path))
        close(); // the session is in the table: that is where the user looks next
}

void SessionsWindow::btn_DeleteClick() {
    const SessionSummary* s = chosen();
    if (!s || in_use(*s))
        return;
    const QString name = s->state == SessionSummary::State::unreadable
                             ? s->file_name
                             : session_time_text(s->started);
    if (!dialogs_.question(v_.text(159).arg(name).arg(s->readings)))
        return;
    // Held since the list was read, or not removable: the list shows what is there now.
    if (!delete_session(s->path))
        dialogs_.warning(v_.text(160));
    refresh();
}

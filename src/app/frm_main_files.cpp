// The File menu's Open and Save: the text data file, the spreadsheet exports and the .csv file.
#include "app/file_progress_dialog.h"
#include "app/frm_main.h"
#include "files/csv_save.h"
#include "files/export_xls.h"
#include "files/export_xlsx.h"
#include "files/native_spreadsheet.h"
#include "files/text_data_file.h"
#include "journal/session_store.h"
#include "presentation/measurement_table.h"
#include "ui_frm_main.h"

#include <QFileInfo>

#include <new>

namespace {

// The extension of a file name, from its last "." on, in lower case; empty without one.
QString extension_of(const QString& file_name) {
    const QString name = QFileInfo(file_name).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QString() : name.mid(dot).toLower();
}

} // namespace

// While one file operation runs, the File menu offers no second one.
class TForm1::FileOperation {
public:
    explicit FileOperation(TForm1& form) : form_(form) { set(true); }
    ~FileOperation() { set(false); }
    FileOperation(const FileOperation&) = delete;
    FileOperation& operator=(const FileOperation&) = delete;

private:
    void set(bool busy) {
        form_.file_busy_ = busy;
        form_.ui_->Mni_Open->setEnabled(!busy);
        form_.ui_->Mni_Save->setEnabled(!busy);
        form_.ui_->Mni_Sessions->setEnabled(!busy);
    }
    TForm1& form_;
};

// A load replaces the table's rows: readings that arrive during it wait and land after the
// loaded rows once they are in place, rather than be dropped with the old rows.
class TForm1::ReadingsHeld {
public:
    explicit ReadingsHeld(TForm1& form) : form_(form) { form_.hold_readings(); }
    ~ReadingsHeld() { release(); }
    ReadingsHeld(const ReadingsHeld&) = delete;
    ReadingsHeld& operator=(const ReadingsHeld&) = delete;

    void release() {
        if (held_)
            form_.release_readings();
        held_ = false;
    }

private:
    TForm1& form_;
    bool held_ = true;
};

void TForm1::wire_files() {
    connect(ui_->Mni_Open, &QAction::triggered, this, &TForm1::Mni_OpenClick);
    connect(ui_->Mni_Save, &QAction::triggered, this, &TForm1::Mni_SaveClick);
}

void TForm1::Mni_OpenClick() {
    if (file_busy_)
        return;
    dlgOpen1.file_name.clear();
    if (!dialogs_->open_file(dlgOpen1))
        return;
    const QString file_name = dlgOpen1.file_name;
    if (!QFileInfo::exists(file_name)) {
        dialogs_->error(v_.text(25));
        return;
    }
    if (!load_text_file(file_name))
        dialogs_->plain(v_.text(22));
}

void TForm1::Mni_SaveClick() {
    if (file_busy_)
        return;
    if (table_->cell(2, 0).isEmpty()) {
        dialogs_->warning(v_.text(16));
        return;
    }
    if (!dialogs_->save_file(dlgSave1))
        return;
    const QString file_name = dlgSave1.file_name;
    const QString ext = extension_of(file_name);
    bool saved = false;
    if (ext == QLatin1String(".xls"))
        saved = export_xls(file_name);
    else if (ext == QLatin1String(".txt"))
        saved = save_text_file(file_name);
    else if (ext == QLatin1String(".csv"))
        saved = save_csv_file(file_name);
    else if (ext == QLatin1String(".xlsx"))
        saved = export_xlsx(file_name);
    dialogs_->plain(v_.text(saved ? 23 : 24));
}

bool TForm1::save_text_file(const QString& file_name) {
    FileOperation busy(*this);
    FileProgressDialog progress(this, file_name, file_progress_delay_ms);
    const IdentTexts labels = {ui_->lbl_Manu_F->text(), ui_->lbl_Model->text(), ui_->lbl_SN->text(),
                               ui_->lbl_Remark->text()};
    const IdentTexts fields = {ui_->edt_Manu_F->text(), ui_->edt_Model->text(), ui_->edt_SN->text(),
                               ui_->edt_Remark->text()};
    return ::save_text_file(file_name, labels, fields, *table_, &progress);
}

// What a load fills: the identification fields, the file records, the table and the chart.
LoadTarget TForm1::load_target() {
    return {v_.separator(), v_.file_records, *table_,
            [this](const IdentTexts& t) {
                ui_->edt_Manu_F->setText(t[0]);
                ui_->edt_Model->setText(t[1]);
                ui_->edt_SN->setText(t[2]);
                ui_->edt_Remark->setText(t[3]);
            },
            [this] { return chart_add_loaded(); }};
}

bool TForm1::load_text_file(const QString& file_name) {
    FileOperation busy(*this);
    ReadingsHeld held(*this);
    FileProgressDialog progress(this, file_name, file_progress_delay_ms);
    LoadTarget target = load_target();
    return ::load_text_file(file_name, target, &progress);
}

bool TForm1::open_session(const QString& path) {
    if (file_busy_)
        return false;
    FileOperation busy(*this);
    ReadingsHeld held(*this);
    FileProgressDialog progress(this, path, file_progress_delay_ms);
    LoadTarget target = load_target();
    list_of_real_Record records;
    IdentTexts ident;
    bool read =
        read_session(path, records, ident, kMaxLoadRows,
                     [&progress](qint64 done, qint64 total) { progress.advance(done, total); });
    // A journal without readings is refused as a text data file without data lines is.
    const qsizetype rows = read ? std::ssize(records) - 1 : 0;
    if (read && rows > 0) {
        try {
            make_room_for_loaded(records, rows, v_.file_records);
        } catch (const std::bad_alloc&) {
            read = false;
        }
    }
    // The rows go through set_row, not the receive path, so the running journal does not
    // take them a second time.
    const bool shown = read && rows > 0 && show_loaded(target, ident, records, rows);
    held.release(); // before a message box, which may stay open for long
    if (!shown) {
        dialogs_->plain(v_.text(22));
        return false;
    }
    return true;
}

bool TForm1::export_xls(const QString& file_name) {
    FileOperation busy(*this);
    FileProgressDialog progress(this, file_name, file_progress_delay_ms);
    NativeSpreadsheetPlatform native(v_.separator(), &progress);
    SpreadsheetPlatform& platform = spreadsheet_platform ? *spreadsheet_platform : native;
    return ::export_xls(
        file_name, *table_, platform, [this] { dialogs_->warning(v_.text(15)); }, &progress);
}

bool TForm1::save_csv_file(const QString& file_name) {
    FileOperation busy(*this);
    FileProgressDialog progress(this, file_name, file_progress_delay_ms);
    return ::save_csv_file(file_name, *table_, v_.separator(), &progress);
}

bool TForm1::export_xlsx(const QString& file_name) {
    FileOperation busy(*this);
    FileProgressDialog progress(this, file_name, file_progress_delay_ms);
    return ::export_xlsx(file_name, *table_, v_.separator(), &progress);
}

/*
 * The playlist panel keeps its rows in a PlaylistModel shown by the table, and writes the whole
 * list to listFile_ after each change: at once through saveQuietly, or throttled through saveSoon
 * and a single-shot timer for settings that change in quick runs. Settings given for a path before
 * its row exists wait in the pending vectors, and AddMedia moves them into the new entry.
 * LoadList, CreateList, SaveList and every save do nothing until SetListFile has been given a
 * ".plist" path. Dialogs go through showMessage_, which setMessageRunner can replace.
 */
#include "playlist.h"

#include <QDebug>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMimeData>
#include <QTableView>
#include <QTime>
#include <QTimer>
#include <QUrl>

#include <algorithm>

#include "feedback.h"
#include "file_guard.h"
#include "playlist_model.h"
#include "reason_text.h"
#include "ui_playlist.h"

namespace vistamo::playlist {

namespace {

// Takes what was kept for path out of pending into value, if anything was.
template <typename T>
void takePending(QVector<QPair<QString, T>>& pending, const QString& path, T& value) {
    // Only the first match is used, and it is removed so it is applied once; when nothing matches,
    // value keeps what the caller put in it.
    for (int k = 0; k < pending.size(); ++k)
        if (pending[k].first == path) {
            value = pending[k].second;
            pending.remove(k);
            return;
        }
}

// Keeps value for path's row, which the probe has not added yet.
template <typename T>
void keepPending(QVector<QPair<QString, T>>& pending, const QString& path, const T& value) {
    // Replacing in place keeps at most one value per path in a vector filled only through here.
    for (auto& kept : pending)
        if (kept.first == path) {
            kept.second = value;
            return;
        }
    pending.push_back({path, value});
}

// What was kept for path, or fallback.
template <typename T>
T pendingOf(const QVector<QPair<QString, T>>& pending, const QString& path, const T& fallback) {
    // Reads without removing, so the value is still there for AddMedia to take.
    for (const auto& kept : pending)
        if (kept.first == path)
            return kept.second;
    return fallback;
}

}  // namespace

PlayList::PlayList(QWidget* parent)
    : QFrame(parent), form_(new Ui::PlayList), model_(new PlaylistModel(this)), saveTimer_(new QTimer(this)) {
    // A single-shot timer: each save of saveSoon starts it again, so saves come at most every
    // saveDelayMs.
    saveTimer_->setSingleShot(true);
    connect(saveTimer_, &QTimer::timeout, this, [this] {
        // A change that came while the timer ran is saved now; saveSoon then restarts the timer,
        // because it is no longer active.
        if (saveDue_)
            saveSoon();
    });
    form_->setupUi(this);
    table_ = form_->list_;
    table_->setModel(model_);
    table_->setSortingEnabled(false);
    table_->horizontalHeader()->setMinimumSectionSize(0);  // the style's minimum is wider than 20
    table_->setColumnWidth(0, 20);
    table_->setColumnWidth(1, 210);
    table_->setColumnWidth(2, 70);
    // Every row is 50 pixels: the view never measures a row's contents.
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table_->verticalHeader()->setDefaultSectionSize(50);
    // A 10-point copy of the table's font is handed to the model.
    QFont small = table_->font();
    small.setPointSize(10);
    model_->setExtraFont(small);
    setAcceptDrops(true);
    connect(form_->add_btn_, &QPushButton::clicked, this, &PlayList::AddBtnClicked);
    connect(form_->remove_btn_, &QPushButton::clicked, this, &PlayList::DeleteItem);
    connect(table_, &QTableView::doubleClicked, this, &PlayList::OnRowDoubleClicked);
    connect(form_->export_btn_, &QPushButton::clicked, this, &PlayList::OnExportClicked);
    form_->export_btn_->setText(tr("Export selected…"));
    form_->export_btn_->setToolTip(tr("Stitch the selected files into panoramas, one after another"));
    form_->export_btn_->setEnabled(false);
    // The export button follows the selection, and it starts disabled because nothing is selected
    // yet.
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { form_->export_btn_->setEnabled(table_->selectionModel()->hasSelection()); });
    table_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(table_, &QWidget::customContextMenuRequested, this, &PlayList::OnContextMenu);
    // The slot is looked up by name at run time and gets the dialog before exec() blocks; without
    // a main window the dialog is shown without it.
    showMessage_ = [this](const QString& text) {
        ui::Feedback message(this);
        message.makeMessage(text);
        if (mainWindow_)
            QMetaObject::invokeMethod(mainWindow_, "showMask", Q_ARG(QWidget*, &message));
        message.exec();
    };
}

PlayList::~PlayList() {
    // Writes the last change of a run that the timer had not saved yet; this has to happen before
    // form_ is deleted.
    if (saveDue_)
        saveQuietly();
    delete form_;
}

QPushButton* PlayList::addButton() const { return form_->add_btn_; }
QPushButton* PlayList::removeButton() const { return form_->remove_btn_; }
QPushButton* PlayList::exportButton() const { return form_->export_btn_; }

QVector<PlaylistEntry> PlayList::selectedEntries() const {
    // Rows come in the order they were selected, so they are sorted back into list order.
    QModelIndexList selected = table_->selectionModel()->selectedRows(1);
    std::sort(selected.begin(), selected.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    QVector<PlaylistEntry> entries;
    for (const QModelIndex& index : selected)
        entries << model_->entry(index.row());
    return entries;
}

QStringList PlayList::selectedPaths() const {
    QStringList paths;
    for (const PlaylistEntry& entry : selectedEntries())
        paths << entry.path;
    return paths;
}

void PlayList::OnExportClicked() {
    const QVector<PlaylistEntry> rows = selectedEntries();
    // An empty selection emits nothing.
    if (!rows.isEmpty())
        emit ExportSelected(rows);
}

void PlayList::OnContextMenu(const QPoint& where) {
    // A right click on a row outside the selection selects that row, as
    // file managers do.
    const QModelIndex at = table_->indexAt(where);
    // A click outside every row leaves the selection as it was, and with no selection there is no
    // menu.
    if (at.isValid() && !table_->selectionModel()->isRowSelected(at.row(), QModelIndex()))
        table_->selectRow(at.row());
    if (!table_->selectionModel()->hasSelection())
        return;
    QMenu menu(this);
    menu.setStyleSheet(QStringLiteral("QMenu{background-color:#212121; color:#ffffff;} "
                                      "QMenu::item:selected{background-color:#ffe200; color:#181818;}"));
    connect(menu.addAction(tr("Export selected…")), &QAction::triggered, this, &PlayList::OnExportClicked);
    connect(menu.addAction(tr("Remove from the list")), &QAction::triggered, this, &PlayList::DeleteItem);
    // The position comes in viewport coordinates, so it is mapped from the viewport; exec() blocks
    // until the menu closes.
    menu.exec(table_->viewport()->mapToGlobal(where));
}
int PlayList::rowCount() const { return model_->rowCount(); }
int PlayList::currentRow() const { return model_->current(); }
const PlaylistEntry& PlayList::entryAt(int row) const { return model_->entry(row); }

void PlayList::SetListFile(const QString& path) {
    // Any other path is ignored, and the previous list file stays.
    if (isPlaylistPath(path))
        listFile_ = path;
}

void PlayList::fileError(const QString& text) { showMessage_(text); }

bool PlayList::LoadList() {
    if (!isPlaylistPath(listFile_))
        return false;
    QVector<PlaylistEntry> entries;
    switch (readPlaylistFile(listFile_, entries)) {
    // A missing or malformed file returns false without a message; only a file that exists but
    // cannot be opened is reported.
    case ReadResult::Missing:
    case ReadResult::Malformed:
        return false;
    case ReadResult::CannotOpen:
        fileError(tr("Failed to create play list file. Please check that you have the required access rights."));
        return false;
    case ReadResult::Ok:
        break;
    }
    // Rows written by older versions may be relative: to the list's folder.
    const QString folder = QFileInfo(listFile_).absolutePath();
    // rowPath resolves a relative path against the list's folder, cleans it and uses native
    // separators; absolute paths stay the same apart from cleaning, and empty paths stay empty.
    for (PlaylistEntry& entry : entries)
        entry.path = rowPath(entry.path, folder);
    model_->setEntries(std::move(entries));
    return true;
}

bool PlayList::CreateList() {
    if (!isPlaylistPath(listFile_))
        return false;
    // A file that exists here could not be read: keep it for the user, and
    // say where, once.
    const bool damaged = QFileInfo::exists(listFile_) || QFileInfo(listFile_).isSymLink();
    bool kept = false;
    if (damaged) {
        kept = keepDamagedPlaylist(listFile_);
        if (!kept)
            qWarning() << "cannot keep the unreadable playlist" << listFile_;
    }
    if (!writePlaylistFile(listFile_, {})) {
        fileError(tr("Failed to create play list file. Please check that you have the required access rights."));
        return false;
    }
    // kept is true only when the rename worked, so the message names a ".bak" file that is there.
    if (kept)
        fileError(tr("The play list %1 could not be read. It was kept as %2, and a new, empty play list was started.")
                      .arg(QDir::toNativeSeparators(listFile_), QDir::toNativeSeparators(listFile_ + ".bak")));
    return true;
}

bool PlayList::SaveList() {
    if (!isPlaylistPath(listFile_))
        return false;
    // Cleared before writing, so a failed write does not leave a delayed save due.
    saveDue_ = false;
    if (!writePlaylistFile(listFile_, model_->entries())) {
        fileError(tr("Failed to open play list file. Please check that you have the required access rights."));
        return false;
    }
    return true;
}

void PlayList::saveSoon() {
    // Example: changes at 0, 100 and 300 ms save at 0 and mark the others due; at 400 the timeout
    // saves once and restarts the timer until 800.
    if (saveTimer_->isActive()) {
        saveDue_ = true;
        return;
    }
    saveQuietly();
    saveTimer_->start(saveDelayMs);
}

void PlayList::saveQuietly() {
    // Cleared first: this save covers every change made so far.
    saveDue_ = false;
    if (!isPlaylistPath(listFile_))
        return;
    QString error;
    if (!writePlaylistFile(listFile_, model_->entries(), &error))
        qWarning() << "cannot save the playlist" << listFile_ << error;
}

bool PlayList::IsEmpty() const { return model_->rowCount() == 0; }

void PlayList::addRow(const PlaylistEntry& entry, bool current) {
    model_->append(entry);
    if (current) {
        // append puts the row last, so its index is rowCount() - 1.
        model_->setCurrent(model_->rowCount() - 1);
        RefreshHighlight();
    }
}

QString PlayList::extipFor(const QString& path, bool isImage, qint64 durationMs) {
    // The text after the last dot; with no dot, lastIndexOf gives -1 and the whole path is
    // returned.
    if (isImage)
        return path.mid(path.lastIndexOf(QLatin1Char('.')) + 1);
    // Taken modulo one day because QTime wraps at midnight: 3723000 ms gives "01:02:03", and 25
    // hours give "01:00:00". The remainder always fits in an int.
    return QTime(0, 0, 0, 0).addMSecs(int(durationMs % (24LL * 3600 * 1000))).toString(QStringLiteral("hh:mm:ss"));  // notr: a time format
}

void PlayList::AddMedia(const QString& given, bool isImage, qint64 durationMs, bool current) {
    // Made absolute against the working directory, so it matches rows that LoadList resolved.
    const QString path = rowPath(given, QDir::currentPath());
    const int existing = FindRow(path);
    // A file already listed gets no second row; its pending values stay, and nothing is saved.
    if (existing >= 0) {
        if (current) {
            model_->setCurrent(existing);
            RefreshHighlight();
        }
        return;
    }
    const int slash = path.lastIndexOf(QDir::separator());
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    PlaylistEntry entry;
    entry.isImage = isImage;
    // The text between the last separator and the last dot: "/a/b/clip.mp4" gives "clip". When the
    // dot is before the separator, as in "/a.b/clip", a length of -1 takes the rest, "clip".
    entry.name = path.mid(slash + 1, dot > slash ? dot - slash - 1 : -1);
    entry.path = path;
    entry.extip = extipFor(path, isImage, durationMs);
    // -1 unless a kind was given for the path earlier.
    entry.model = -1;
    takePending(pendingKinds_, path, entry.model);
    takePending(pendingLevels_, path, entry.level);
    takePending(pendingStabilize_, path, entry.stabilize);
    takePending(pendingKeyframes_, path, entry.keyframes);
    addRow(entry, current);
    // A new row is saved at once, not throttled.
    saveQuietly();
}

void PlayList::SetModel(const QString& path, int model) {
    const int row = FindRow(path);
    if (row >= 0) {
        model_->setKind(row, model);
        saveQuietly();
        return;
    }
    // Appended, not replaced: if a path gets several kinds before its row exists, takePending
    // applies the earliest one.
    pendingKinds_.push_back({path, model});
}

void PlayList::SetLevel(const QString& path, const lens::Level& level) {
    const int row = FindRow(path);
    if (row < 0) {
        keepPending(pendingLevels_, path, level);
        return;
    }
    // An unchanged level writes nothing; a changed one goes through saveSoon, because levelling
    // keys repeat.
    if (model_->entry(row).level == level)
        return;
    model_->setLevel(row, level);
    saveSoon();
}

lens::Level PlayList::LevelOf(const QString& path) const {
    const int row = FindRow(path);
    return row >= 0 ? model_->entry(row).level : pendingOf(pendingLevels_, path, lens::Level());
}

void PlayList::SetStabilize(const QString& path, motion::StabilizeMode mode) {
    const int row = FindRow(path);
    if (row < 0) {
        keepPending(pendingStabilize_, path, mode);
        return;
    }
    if (model_->entry(row).stabilize == mode)
        return;
    model_->setStabilize(row, mode);
    // A change of mode is written at once.
    saveQuietly();
}

void PlayList::SetKeyframes(const QString& path, const std::vector<reframe::Keyframe>& keys) {
    const int row = FindRow(path);
    if (row < 0) {
        keepPending(pendingKeyframes_, path, keys);
        return;
    }
    // The keys are set and saved without comparing them to the old ones, and the save is throttled
    // like the level's.
    model_->setKeyframes(row, keys);
    saveSoon();
}

std::vector<reframe::Keyframe> PlayList::KeyframesOf(const QString& path) const {
    const int row = FindRow(path);
    // An empty vector when nothing is known for the path.
    return row >= 0 ? model_->entry(row).keyframes : pendingOf(pendingKeyframes_, path, {});
}

motion::StabilizeMode PlayList::StabilizeOf(const QString& path) const {
    const int row = FindRow(path);
    return row >= 0 ? model_->entry(row).stabilize : pendingOf(pendingStabilize_, path, motion::StabilizeMode::Off);
}

int PlayList::FindRow(const QString& path) const { return model_->find(path); }

void PlayList::RemoveRowByPath(const QString& path) {
    const int row = FindRow(path);
    if (row < 0)
        return;
    model_->remove(row);
    saveQuietly();
}

void PlayList::RefreshHighlight() {
    // Clearing the selection also disables the export button through selectionChanged; the current
    // row is scrolled to the centre.
    table_->clearSelection();
    if (model_->current() >= 0)
        table_->scrollTo(model_->index(model_->current(), 0), QAbstractItemView::PositionAtCenter);
}

void PlayList::OnRowDoubleClicked(const QModelIndex& index) {
    if (!index.isValid() || index.row() >= model_->rowCount())
        return;
    const int row = index.row();
    // A copy, because RemoveRowByPath below removes the entry.
    const QString path = model_->entry(row).path;
    // The type is looked at without opening: a row may now name a FIFO.
    const std::string problem = files::inputProblem(QFile::encodeName(path).toStdString());
    // An empty problem means the file can be played.
    if (problem.empty()) {
        model_->setCurrent(row);
        emit StartPlay(path, model_->entry(row).model);
        RefreshHighlight();
        return;
    }
    // A dangling symlink counts as still there, so the reason is given instead.
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
        showMessage_(tr("This file does not exist any more, it will be removed from the play list."));
    else
        showMessage_(tr("Cannot open %1: %2. It will be removed from the play list.")
                         .arg(QDir::toNativeSeparators(path), translations::localReason(problem)));
    // With the default runner the dialog has been closed by now, because exec() blocks.
    RemoveRowByPath(path);
}

void PlayList::DeleteItem() {
    QModelIndexList selected = table_->selectionModel()->selectedRows(1);
    if (selected.isEmpty())
        return;
    // Removing from the highest row down keeps the indexes still to be removed valid. StopPlay is
    // emitted once at most.
    std::sort(selected.begin(), selected.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() > b.row(); });
    bool stopped = false;
    for (const QModelIndex& index : selected) {
        if (index.row() == model_->current() && !stopped) {
            stopped = true;
            emit StopPlay();
        }
        model_->remove(index.row());
    }
    saveQuietly();
}

// Puts the arrow back when the pointer enters the panel.
void PlayList::enterEvent(QEvent*) { setCursor(Qt::ArrowCursor); }

void PlayList::dragEnterEvent(QDragEnterEvent* event) {
    // Only drags that carry URLs are accepted, so dropEvent only sees those.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void PlayList::dropEvent(QDropEvent* event) {
    QStringList files;
    for (const QUrl& url : event->mimeData()->urls())
        files << QDir::toNativeSeparators(url.toLocalFile());
    // The main window is offered the files; the panel does not add them itself.
    if (!files.isEmpty())
        emit AddFiles(files);
}

}  // namespace vistamo::playlist

// PlayList: the panel of files the user has played or added. One row per
// file (name and duration or suffix), the playing one highlighted; double
// click starts a file, "-" removes the selected rows, "Export selected…"
// (a button and the rows' context menu) offers them for a batch export,
// files dropped on it are offered to the main window. The rows live in a PlaylistModel shown by
// a QTableView, and are kept in the playlist file, which is written whole
// and replaced atomically whenever they change. GUI thread only.
#pragma once

#include <QFrame>
#include <QPair>
#include <QVector>

#include <functional>

#include "playlist_file.h"

namespace Ui {
class PlayList;
}
class QModelIndex;
class QPushButton;
class QTableView;
class QTimer;

namespace vistamo::playlist {

class PlaylistModel;

class PlayList : public QFrame {
    Q_OBJECT
public:
    explicit PlayList(QWidget* parent = nullptr);
    ~PlayList() override;

    void SetMainWindow(QWidget* window) { mainWindow_ = window; }
    void SetListFile(const QString& path);
    QString listFile() const { return listFile_; }
    bool LoadList();
    // A new, empty playlist file; an existing (unreadable) one is kept as
    // "….plist.bak" first, and the user is told where.
    bool CreateList();
    bool SaveList();
    static constexpr int saveDelayMs = 400;

    bool IsEmpty() const;
    void AddMedia(const QString& path, bool isImage, qint64 durationMs, bool current);
    void SetModel(const QString& path, int model);
    // The horizon's levelling kept with path's row (for a row still on its
    // way, kept until it comes), and read back: none for a file without.
    // The file follows at once, and then at most every saveDelayMs while the
    // changes go on (the levelling keys repeat); the last change of a run
    // is written when it pauses, or when the panel goes.
    void SetLevel(const QString& path, const lens::Level& level);
    lens::Level LevelOf(const QString& path) const;
    // How path's row is steadied, kept as its level is.
    void SetStabilize(const QString& path, motion::StabilizeMode mode);
    motion::StabilizeMode StabilizeOf(const QString& path) const;
    // The reframed view's keys of path's row, kept as its level is.
    void SetKeyframes(const QString& path, const std::vector<reframe::Keyframe>& keys);
    std::vector<reframe::Keyframe> KeyframesOf(const QString& path) const;
    int FindRow(const QString& path) const;
    void RemoveRowByPath(const QString& path);
    void RefreshHighlight();

    QTableView* table() const { return table_; }
    PlaylistModel* model() const { return model_; }
    QPushButton* addButton() const;
    QPushButton* removeButton() const;
    QPushButton* exportButton() const;
    // The selected rows, and their files, in the list's order.
    QVector<PlaylistEntry> selectedEntries() const;
    QStringList selectedPaths() const;
    int rowCount() const;
    int currentRow() const;
    // The row's entry; row must be below rowCount().
    const PlaylistEntry& entryAt(int row) const;
    // How message dialogs are run (tests answer them; the default execs a
    // Feedback).
    void setMessageRunner(std::function<void(const QString&)> runner) { showMessage_ = std::move(runner); }

    // The extra text of a row: the suffix of a still, "hh:mm:ss" of a video.
    static QString extipFor(const QString& path, bool isImage, qint64 durationMs);

signals:
    void AddBtnClicked();
    void StopPlay();
    void StartPlay(QString path, int model);
    void AddFiles(QStringList files);
    // Whole rows: each file with its kind and levelling.
    void ExportSelected(QVector<vistamo::playlist::PlaylistEntry> rows);

public slots:
    void DeleteItem();

private slots:
    void OnRowDoubleClicked(const QModelIndex& index);
    void OnExportClicked();
    void OnContextMenu(const QPoint& where);

protected:
    void enterEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void addRow(const PlaylistEntry& entry, bool current);
    // Keeps the file in step with the rows; failures are reported at close.
    void saveQuietly();
    // saveQuietly now, or when saveDelayMs have passed since the last save.
    void saveSoon();
    void fileError(const QString& text);

    Ui::PlayList* form_;
    QString listFile_;
    QTableView* table_;
    PlaylistModel* model_;
    // What was said of a file whose row the probe has not added yet.
    QVector<QPair<QString, int>> pendingKinds_;
    QVector<QPair<QString, lens::Level>> pendingLevels_;
    QVector<QPair<QString, motion::StabilizeMode>> pendingStabilize_;
    QVector<QPair<QString, std::vector<reframe::Keyframe>>> pendingKeyframes_;
    QTimer* saveTimer_;       // runs for saveDelayMs after a save of saveSoon
    bool saveDue_ = false;    // a change came while it ran
    QWidget* mainWindow_ = nullptr;
    std::function<void(const QString&)> showMessage_;
};

}  // namespace vistamo::playlist

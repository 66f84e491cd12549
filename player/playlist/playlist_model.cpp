/*
 * Holds the playlist rows in a QVector and serves them to a view through Qt's table-model
 * protocol. data() builds each cell's text, colour, font or icon on request from the row's
 * PlaylistEntry and from whether the row is current_. setEntries, append and remove wrap the
 * vector change in the matching begin/end calls so that attached views stay in step. The per-field
 * setters only store a value and signal nothing, since no column shows those fields. current_ is
 * the only state besides the rows: remove shifts it so it keeps naming the same entry, and
 * setCurrent repaints both the old and the new row.
 */
#include "playlist_model.h"

#include <QBrush>

namespace vistamo::playlist {

// The icon comes from the Qt resource system, so the resources must be registered before a model
// is built; it is returned only for column 0 of the current row.
PlaylistModel::PlaylistModel(QObject* parent)
    : QAbstractTableModel(parent), playIcon_(QStringLiteral(":/images/play_highlight.png")) {}

// A valid parent gets 0 rows and 0 columns, which keeps the model a flat table with no children.
int PlaylistModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_.size(); }
int PlaylistModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 3; }

QVariant PlaylistModel::data(const QModelIndex& index, int role) const {
    // An index past the end gets an empty QVariant instead of reading outside rows_.
    if (!index.isValid() || index.row() >= rows_.size())
        return {};
    const PlaylistEntry& entry = rows_[index.row()];
    const bool current = index.row() == current_;
    switch (index.column()) {
    case 0:
        if (role == Qt::DecorationRole && current)
            return playIcon_;
        return {};
    case 1:
        if (role == Qt::DisplayRole)
            return entry.name;
        if (role == Qt::ToolTipRole)
            return entry.path;
        if (role == Qt::ForegroundRole)
            return QBrush(QColor(current ? kHighlight : kWhite));
        return {};
    case 2:
        if (role == Qt::DisplayRole)
            return entry.extip.toLower();
        if (role == Qt::ForegroundRole)
            return QBrush(QColor(current ? kHighlight : kGrey));
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        if (role == Qt::FontRole)
            return extraFont_;  // "00:00:00" at the table's 12 pt does not fit the column
        return {};
    default: return {};
    }
}

void PlaylistModel::setEntries(QVector<PlaylistEntry> rows) {
    // A reset, not row signals, because every row is replaced; current_ goes back to -1 because an
    // old row number means nothing in the new list.
    beginResetModel();
    rows_ = std::move(rows);
    current_ = -1;
    endResetModel();
}

void PlaylistModel::append(const PlaylistEntry& entry) {
    // Appending is an insertion at first == last == the old size, e.g. row 5 of a five-row list.
    beginInsertRows({}, rows_.size(), rows_.size());
    rows_.push_back(entry);
    endInsertRows();
}

void PlaylistModel::remove(int row) {
    if (row < 0 || row >= rows_.size())
        return;
    beginRemoveRows({}, row, row);
    rows_.remove(row);
    // The highlight follows its entry: with current_ 3, removing row 1 makes it 2; removing row 3
    // itself clears it to -1; removing row 4 leaves it at 3.
    if (current_ == row)
        current_ = -1;
    else if (current_ > row)
        --current_;
    endRemoveRows();
}

// These setters ignore a row out of range and emit no dataChanged, which is harmless because no
// column shows model, level, stabilize or keyframes.
void PlaylistModel::setKind(int row, int model) {
    if (row >= 0 && row < rows_.size())
        rows_[row].model = model;
}

void PlaylistModel::setLevel(int row, const lens::Level& level) {
    if (row >= 0 && row < rows_.size())
        rows_[row].level = level;
}

void PlaylistModel::setStabilize(int row, motion::StabilizeMode mode) {
    if (row >= 0 && row < rows_.size())
        rows_[row].stabilize = mode;
}

void PlaylistModel::setKeyframes(int row, const std::vector<reframe::Keyframe>& keys) {
    if (row >= 0 && row < rows_.size())
        rows_[row].keyframes = keys;
}

// A linear scan with exact, case-sensitive comparison; the first match wins, and 100 000 rows cost
// 100 000 comparisons at most.
int PlaylistModel::find(const QString& path) const {
    for (int row = 0; row < rows_.size(); ++row)
        if (rows_[row].path == path)
            return row;
    return -1;
}

void PlaylistModel::setCurrent(int row) {
    const int before = current_;
    // Any row out of range, including -1, clears the highlight.
    current_ = row >= 0 && row < rows_.size() ? row : -1;
    // Both the old and the new row are repainted; rowChanged skips -1, so going from none to row 2
    // repaints row 2 only.
    rowChanged(before);
    rowChanged(current_);
}

void PlaylistModel::rowChanged(int row) {
    if (row >= 0 && row < rows_.size())
        emit dataChanged(index(row, 0), index(row, 2));
}

}  // namespace vistamo::playlist

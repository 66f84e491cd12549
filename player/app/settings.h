// Settings: the player's one settings file ("VistamoPlayer.ini" in the user
// folder), read and written only here. Keys: "/locale" (the language),
// "/matchLenses", "/volume" (the slider's 0..100), "/recentFiles" (newest
// first), and "/positions" (where each recent video was left). A file that
// cannot be written loses the change and nothing else. GUI thread only.
#pragma once

#include <QString>
#include <QStringList>

namespace vistamo::app {

class Settings {
public:
    explicit Settings(QString path) : path_(std::move(path)) {}
    const QString& path() const { return path_; }

    // "/locale"; when it is empty, systemLocale is written there and given.
    QString locale(const QString& systemLocale) const;
    // False when the file could not take it.
    bool setLocale(const QString& locale) const;

    bool matchLenses() const;
    void setMatchLenses(bool match) const;

    // The volume slider's value, 0..100 (50 unless kept).
    int volume() const;
    void setVolume(int volume) const;

    // The files opened last, newest first, at most kRecentFiles.
    static constexpr int kRecentFiles = 10;
    QStringList recentFiles() const;
    void addRecentFile(const QString& path) const;
    void removeRecentFile(const QString& path) const;

    // Where a video was left, to resume it; 0 when it was not kept, or
    // when it was within kResumeMargin of either end. At most kPositions
    // files are kept, the last left first.
    static constexpr int kPositions = 100;
    static constexpr qint64 kResumeMarginMs = 5000;
    qint64 resumePosition(const QString& path) const;
    void setPosition(const QString& path, qint64 positionMs, qint64 durationMs) const;

private:
    QString path_;
};

}  // namespace vistamo::app

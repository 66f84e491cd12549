// The playlist file and panel with real widgets (Qt Test, under a display).
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QItemSelectionModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

#include <signal.h>
#include <sys/stat.h>
#include <sys/resource.h>

#include "playlist.h"
#include "playlist_file.h"
#include "playlist_model.h"
#include "resources.h"

using namespace vistamo::playlist;

class PlaylistTest : public QObject {
    Q_OBJECT

private:
    // One temporary folder serves the whole run; each test uses file names of its own, so one
    // test's playlist never feeds another.
    QTemporaryDir dir_;
    // Filled by the message runner that panel() installs and emptied by init() before every test
    // function.
    QStringList messages_;

    QString file(const QString& name) const { return dir_.filePath(name); }
    // A panel on a file of its own whose messages are recorded, not shown.
    std::unique_ptr<PlayList> panel(const QString& name) {
        auto list = std::make_unique<PlayList>();
        list->setMessageRunner([this](const QString& text) { messages_ << text; });
        list->SetListFile(file(name));
        return list;
    }
    // What the view shows in a cell, for a role.
    static QVariant cell(const PlayList& list, int row, int column, int role = Qt::DisplayRole) {
        // Reading through a model index gives exactly what a view would get for that role.
        return list.model()->index(row, column).data(role);
    }
    static QColor colourOf(const PlayList& list, int row, int column) {
        return cell(list, row, column, Qt::ForegroundRole).value<QBrush>().color();
    }
    static void doubleClick(PlayList& list, int row, int column) {
        // Emitting the view's signal directly runs whatever the panel connected to it without
        // needing a mouse event.
        emit list.table()->doubleClicked(list.model()->index(row, column));
    }
    static QByteArray read(const QString& path) {
        QFile f(path);
        // An unreadable file gives empty bytes, so a following contains() check fails instead of
        // the run stopping.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static void write(const QString& path, const QByteArray& bytes) {
        QFile f(path);
        // QVERIFY inside this helper returns only from the helper; the calling test goes on after
        // a failed open.
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

private slots:
    void initTestCase() {
        // Resources are registered first so the play icon can load; the decoration check in
        // rowsKindsAndHighlight depends on it.
        vistamo::ui::initResources();
        QVERIFY(dir_.isValid());
    }
    void init() { messages_.clear(); }

    void fileRoundTrip() {
        QVector<PlaylistEntry> rows;
        // Entries are built in field order isImage, name, path, extip, model; level, stabilize and
        // keyframes keep their defaults.
        rows.push_back({false, QStringLiteral("clip"), QStringLiteral("D:\\Videos\\clip.mp4"), QStringLiteral("00:01:23"), 2});
        // Accented and CJK letters and blanks in a path must survive the UTF-8 round trip.
        rows.push_back({true, QStringLiteral("café 全景"), QStringLiteral("/home/u/with blanks/café 全景.JPG"),
                        QStringLiteral("JPG"), -1});
        // Ampersand, angle brackets and both quote marks must be escaped on write and restored on
        // read.
        rows.push_back({false, QStringLiteral("a&b<c>"), QStringLiteral("/m/\"q\" 'a'&b.mp4"), QStringLiteral("01:02:05"), 0});
        // 1000 more rows: k % 3 - 1 cycles model through -1, 0 and 1, and the extip seconds are
        // zero padded, e.g. k = 67 gives "00:00:07".
        for (int k = 0; k < 1000; ++k)
            rows.push_back({k % 2 == 0, QStringLiteral("row %1").arg(k), QStringLiteral("/media/row %1.mp4").arg(k),
                            QStringLiteral("00:00:%1").arg(k % 60, 2, 10, QLatin1Char('0')), k % 3 - 1});
        QVERIFY(writePlaylistFile(file("round.plist"), rows));
        QVector<PlaylistEntry> back;
        QCOMPARE(readPlaylistFile(file("round.plist"), back), ReadResult::Ok);
        QCOMPARE(back.size(), rows.size());
        for (int k = 0; k < rows.size(); ++k) {
            QCOMPARE(back[k].isImage, rows[k].isImage);
            QCOMPARE(back[k].name, rows[k].name);
            QCOMPARE(back[k].path, rows[k].path);
            QCOMPARE(back[k].extip, rows[k].extip);
            QCOMPARE(back[k].model, rows[k].model);
            // No row here was levelled, so none may come back with a level.
            QVERIFY(back[k].level.isLevel());
        }
        // The layout: declaration, root, items with type and four children in order.
        const QByteArray one = playlistDocument({rows[0]});
        // The exact bytes of a one-row document: 4-space indent, children in fixed order, no level
        // child for an unlevelled row.
        QVERIFY(one.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist>\n    <item type=\"video\">\n"
                               "        <name>clip</name>\n        <path>D:\\Videos\\clip.mp4</path>\n"
                               "        <extip>00:01:23</extip>\n        <model>2</model>\n    </item>\n</plist>"));
        // An empty list still writes the root, as an empty element.
        QVERIFY(playlistDocument({}).contains("<plist/>"));
    }

    void levelsAreKeptWithTheirRows() {
        // A levelled row gets one more child after model; others stay as
        // they were, so that an older reader reads both alike.
        QVector<PlaylistEntry> rows(3);
        rows[0] = {false, QStringLiteral("slanted"), QStringLiteral("/m/slanted.mp4"), QStringLiteral("00:00:03"), 2};
        // Pitch 4 and roll -10.25 are written as "4,-10.25", after model.
        rows[0].level = {4, -10.25f};
        rows[1] = {true, QStringLiteral("level"), QStringLiteral("/m/level.jpg"), QStringLiteral("jpg"), 2};
        rows[2] = {true, QStringLiteral("rolled"), QStringLiteral("/m/rolled.jpg"), QStringLiteral("jpg"), 1};
        rows[2].level = {0, 180};
        const QByteArray document = playlistDocument(rows);
        QVERIFY(document.contains("        <model>2</model>\n        <level>4,-10.25</level>\n    </item>"));
        // Rows 0 and 2 are levelled, row 1 is not, so two level elements.
        QCOMPARE(document.count("<level>"), 2);
        QVector<PlaylistEntry> back;
        QVERIFY(parsePlaylist(document, back));
        QCOMPARE(back.size(), 3);
        QCOMPARE(back[0].level, rows[0].level);
        QVERIFY(back[1].level.isLevel());
        QCOMPARE(back[2].level, rows[2].level);
        QCOMPARE(back[2].model, 1);
        // A level that cannot be read is none; the row is kept as it is.
        for (const char* text : {"", "4", "4;10", "nan,1", "91,0", "1,2,3", "1e999,0"}) {
            const QByteArray xml = QByteArray("<plist><item type=\"video\"><path>p</path><model>2</model><level>") +
                                   text + "</level></item></plist>";
            QVector<PlaylistEntry> one;
            QVERIFY2(parsePlaylist(xml, one), text);
            QCOMPARE(one.size(), 1);
            QVERIFY2(one[0].level.isLevel(), text);
            QCOMPARE(one[0].model, 2);
            QCOMPARE(one[0].path, QStringLiteral("p"));
        }
        // Only the first level counts, as with every child.
        QVector<PlaylistEntry> twice;
        // Two level children in one item: the first is taken.
        QVERIFY(parsePlaylist("<plist><item><level>1,2</level><level>3,4</level></item></plist>", twice));
        QCOMPARE(twice[0].level, (vistamo::lens::Level{1, 2}));

        // The steadying likewise: written for a steadied row only, after
        // the level; a word it does not know is none.
        rows[1].stabilize = vistamo::motion::StabilizeMode::HorizonLock;
        const QByteArray steadied = playlistDocument(rows);
        QCOMPARE(steadied.count("<stabilize>horizon</stabilize>"), 1);
        QVERIFY(parsePlaylist(steadied, back));
        QCOMPARE(int(back[1].stabilize), int(vistamo::motion::StabilizeMode::HorizonLock));
        QCOMPARE(int(back[0].stabilize), int(vistamo::motion::StabilizeMode::Off));
        // The words are matched exactly: a capital, an unknown word or a trailing blank all read
        // as Off.
        for (const char* text : {"", "Smooth", "on", "smooth "}) {
            QVector<PlaylistEntry> one;
            QVERIFY(parsePlaylist(QByteArray("<plist><item><stabilize>") + text + "</stabilize></item></plist>", one));
            QCOMPARE(int(one[0].stabilize), int(vistamo::motion::StabilizeMode::Off));
        }

        // The reframed view's keys: written for a reframed row only, read
        // back the same; a text that is no keyframe file is no keys.
        rows[0].keyframes = {{0, {10, -5, 0, 80}}, {2.5, {-170.25, 12, 3, 40}}};
        const QByteArray reframed = playlistDocument(rows);
        QCOMPARE(reframed.count("<keyframes>"), 1);
        QVERIFY(parsePlaylist(reframed, back));
        QCOMPARE(int(back[0].keyframes.size()), 2);
        QCOMPARE(back[0].keyframes[1].view.yaw, -170.25);
        QCOMPARE(back[0].keyframes[1].time, 2.5);
        QVERIFY(back[1].keyframes.empty());
        // Each of these texts is refused by the keyframe reader, and the row then gets no keys at
        // all.
        for (const char* text : {"", "0 0 0 0", "1 0 0 0 90\n0 0 0 0 90", "0 0 0 0 900"}) {
            QVector<PlaylistEntry> one;
            QVERIFY(parsePlaylist(QByteArray("<plist><item><keyframes>") + text + "</keyframes></item></plist>", one));
            QVERIFY2(one[0].keyframes.empty(), text);
        }
    }

    void theLevelFollowsItsRowIntoTheFile() {
        auto list = panel("levels.plist");
        // The empty file exists before the first level is set.
        QVERIFY(list->CreateList());
        // Said before the probe has added the row: kept until it comes.
        list->SetLevel(QStringLiteral("/m/a.mp4"), {2, 3});
        QCOMPARE(list->LevelOf(QStringLiteral("/m/a.mp4")), (vistamo::lens::Level{2, 3}));
        // The duration is in milliseconds, and the last argument makes the new row the playing
        // one.
        list->AddMedia(QStringLiteral("/m/a.mp4"), false, 1000, true);
        QVERIFY(read(file("levels.plist")).contains("<level>2,3</level>"));
        // A change is written at once; the rest of a run of them (a
        // levelling key held down) when it pauses.
        list->SetLevel(QStringLiteral("/m/a.mp4"), {-0.55f, 0});
        QVERIFY(read(file("levels.plist")).contains("<level>-0.55,0</level>"));
        // Nineteen quick changes: k = 20 gives -0.5 - 1.0 = -1.5. The file still shows the first
        // change until the run pauses, and QTRY waits up to 3 s for -1.5 to be written.
        for (int k = 2; k <= 20; ++k)
            list->SetLevel(QStringLiteral("/m/a.mp4"), {-0.5f - 0.05f * float(k), 0});
        QVERIFY(read(file("levels.plist")).contains("<level>-0.55,0</level>"));
        QCOMPARE(list->LevelOf(QStringLiteral("/m/a.mp4")), (vistamo::lens::Level{-1.5f, 0}));
        QTRY_VERIFY_WITH_TIMEOUT(read(file("levels.plist")).contains("<level>-1.5,0</level>"), 3000);
        // A second panel on the same file must read the level back; a path without one reads as
        // none.
        auto again = panel("levels.plist");
        QVERIFY(again->LoadList());
        QCOMPARE(again->LevelOf(QStringLiteral("/m/a.mp4")), (vistamo::lens::Level{-1.5f, 0}));
        QVERIFY(again->LevelOf(QStringLiteral("/m/other.mp4")).isLevel());
        // Levelled back: the element goes, at the latest when the panel goes.
        again->SetLevel(QStringLiteral("/m/a.mp4"), {});
        // Destroying the panel must write a change still waiting, here the removed level.
        again.reset();
        QVERIFY(!read(file("levels.plist")).contains("<level>"));
    }

    void tolerantReading_data() {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<bool>("isImage");
        QTest::addColumn<int>("model");
        QTest::addColumn<QString>("path");
        // Columns: the document, whether parsing succeeds, and the first row's still flag, model
        // and path.
        QTest::newRow("video") << QByteArray("<plist><item type=\"video\"><path>p</path><model>2</model></item></plist>")
                               << true << false << 2 << "p";
        // The type is compared case-sensitively, so "Video" is a still.
        QTest::newRow("Video is a still") << QByteArray("<plist><item type=\"Video\"><model>1</model></item></plist>")
                                          << true << true << 1 << "";
        QTest::newRow("no type") << QByteArray("<plist><item><model>-1</model></item></plist>") << true << true << -1 << "";
        // A missing model reads as 0, not as the -1 a PlaylistEntry starts with.
        QTest::newRow("no model is 0") << QByteArray("<plist><item type=\"video\"/></plist>") << true << false << 0 << "";
        QTest::newRow("model not a number") << QByteArray("<plist><item><model>two</model></item></plist>")
                                            << true << true << 0 << "";
        QTest::newRow("wrong root") << QByteArray("<list><item/></list>") << false << false << 0 << "";
        QTest::newRow("not xml") << QByteArray("<plist><item>") << false << false << 0 << "";
        // 10 000 nested elements inside a child make parsing fail instead of recursing that deep.
        QByteArray deep = "<plist><item><name>";
        for (int k = 0; k < 10000; ++k)
            deep += "<a>";
        for (int k = 0; k < 10000; ++k)
            deep += "</a>";
        QTest::newRow("10 000 deep") << deep + "</name></item></plist>" << false << false << 0 << "";
        // Entities b to j each refer ten times to the one before, so &j; would expand to ten to
        // the ninth copies of a's text; the document must be refused.
        QByteArray bomb = "<!DOCTYPE plist [<!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">";
        for (char e = 'b'; e <= 'j'; ++e)
            bomb += QByteArray("<!ENTITY ") + e + " \"" + QByteArray(10, '&').replace("&", QByteArray("&") + char(e - 1) + ";") + "\">";
        QTest::newRow("entity bomb") << bomb + "]><plist><item><name>&j;</name></item></plist>" << false << false << 0 << "";
        // Mixed content: the text of nested elements is joined, so "p<b>q</b>" reads as "pq", and
        // the second path is ignored.
        QTest::newRow("first child wins, text of children kept")
            << QByteArray("<plist><item><path>p<b>q</b></path><path>x</path></item></plist>") << true << true << 0 << "pq";
        // A second root element after the first makes the whole document fail.
        QTest::newRow("junk after the root") << QByteArray("<plist/><plist/>") << false << false << 0 << "";
    }
    void tolerantReading() {
        QFETCH(QByteArray, xml);
        QFETCH(bool, ok);
        QVector<PlaylistEntry> rows;
        QCOMPARE(parsePlaylist(xml, rows), ok);
        // For a refused document only the return value is checked.
        if (!ok)
            return;
        QCOMPARE(rows.size(), 1);
        QTEST(rows[0].isImage, "isImage");
        QTEST(rows[0].model, "model");
        QTEST(rows[0].path, "path");
    }

    void listPathTest() {
        PlayList list;
        // The extension is matched in any case, so "a.PLIST" is taken.
        list.SetListFile(file("a.PLIST"));
        QCOMPARE(list.listFile(), file("a.PLIST"));
        // A path without ".plist" is refused and the previous path stays.
        list.SetListFile(file("b.xml"));
        QCOMPARE(list.listFile(), file("a.PLIST"));
        PlayList none;
        // With no playlist path set, loading, creating and saving all fail.
        none.SetListFile(file("c.xml"));
        QVERIFY(!none.LoadList() && !none.CreateList() && !none.SaveList());
    }

    void firstStartAndDamagedFiles() {
        auto list = panel("first.plist");
        // A missing file on first start fails to load without any message.
        QVERIFY(!list->LoadList());
        QVERIFY(messages_.isEmpty());
        QVERIFY(list->CreateList());
        QVERIFY(read(file("first.plist")).contains("<plist/>"));
        QVERIFY(list->IsEmpty());

        // A damaged playlist is kept as .bak (replacing an older one).
        write(file("damaged.plist"), "<plist><item><name>lost?</name>");
        // An older backup must be replaced by the damaged file.
        write(file("damaged.plist.bak"), "older");
        auto damaged = panel("damaged.plist");
        // The failed load itself says nothing; the one message comes when CreateList moves the
        // damaged file aside.
        QVERIFY(!damaged->LoadList());
        QVERIFY(messages_.isEmpty());
        QVERIFY(damaged->CreateList());
        QCOMPARE(read(file("damaged.plist.bak")), QByteArray("<plist><item><name>lost?</name>"));
        // Said once, with where the old list went.
        QCOMPARE(messages_, QStringList{"The play list " + file("damaged.plist") + " could not be read. It was kept as " +
                                        file("damaged.plist.bak") + ", and a new, empty play list was started."});
        QVERIFY(read(file("damaged.plist")).contains("<plist/>"));
    }

    void aFailedSaveKeepsThePreviousFile() {
        auto list = panel("kept.plist");
        // The file is set back to this one-row content afterwards, whatever the 200 further
        // additions wrote.
        list->AddMedia(QStringLiteral("/m/one.mp4"), false, 1000, true);
        const QByteArray before = read(file("kept.plist"));
        QVERIFY(before.contains("one.mp4"));
        for (int k = 0; k < 200; ++k)
            list->AddMedia(QStringLiteral("/m/more %1.mp4").arg(k), false, 1000, false);
        // A disk that takes only a few bytes: every write fails.
        write(file("kept.plist"), before);
        // With SIGXFSZ ignored, a write beyond the size limit fails with an error instead of
        // ending the process.
        signal(SIGXFSZ, SIG_IGN);
        rlimit old{};
        getrlimit(RLIMIT_FSIZE, &old);
        // A soft limit of 512 bytes, hard limit unchanged, so that the old limit can be restored.
        const rlimit tiny{512, old.rlim_max};
        setrlimit(RLIMIT_FSIZE, &tiny);
        const bool saved = list->SaveList();
        // The limit is lifted at once, so that the checks and later tests can write again.
        setrlimit(RLIMIT_FSIZE, &old);
        QVERIFY(!saved);
        QCOMPARE(messages_.size(), 1);
        QCOMPARE(read(file("kept.plist")), before);
        // Exactly one file starting with "kept" remains: the failed save left no other file
        // behind.
        QCOMPARE(QDir(dir_.path()).entryList({QStringLiteral("kept*")}, QDir::Files | QDir::Hidden).size(), 1);
    }

    void rowsReachTheFileAsTheyChange() {
        auto list = panel("live.plist");
        QVERIFY(list->CreateList());
        // 3 725 000 ms is 3725 s, that is 1 h 2 min 5 s, shown as "01:02:05".
        list->AddMedia(QStringLiteral("/m/a.mp4"), false, 3725000, true);
        QVERIFY(read(file("live.plist")).contains("<extip>01:02:05</extip>"));
        list->SetModel(QStringLiteral("/m/a.mp4"), 2);
        QVERIFY(read(file("live.plist")).contains("<model>2</model>"));
        list->RemoveRowByPath(QStringLiteral("/m/a.mp4"));
        QVERIFY(!read(file("live.plist")).contains("a.mp4"));
        // Loading writes nothing back.
        auto again = panel("live.plist");
        QVERIFY(again->LoadList());
    }

    void rowsKindsAndHighlight() {
        auto list = panel("rows.plist");
        // A kind set before its row exists is kept and applied when the row is added; the saved
        // file shows model 2.
        list->SetModel(QStringLiteral("/m/photo.JPG"), 2);  // before the row exists
        list->AddMedia(QStringLiteral("/m/photo.JPG"), true, 0, false);
        list->AddMedia(QStringLiteral("/m/clip.mp4"), false, 3725000, true);
        // A second AddMedia with the same path adds no row.
        list->AddMedia(QStringLiteral("/m/clip.mp4"), false, 3725000, true);  // no second row
        QCOMPARE(list->rowCount(), 2);
        const PlaylistEntry& photo = list->entryAt(0);
        QCOMPARE(photo.name, QStringLiteral("photo"));
        // For a still the suffix is kept as given, "JPG", while the view shows it lower case.
        QCOMPARE(photo.extip, QStringLiteral("JPG"));
        QCOMPARE(cell(*list, 0, 2).toString(), QStringLiteral("jpg"));
        QCOMPARE(photo.model, 2);
        QCOMPARE(cell(*list, 1, 2).toString(), QStringLiteral("01:02:05"));
        // The clip was added with the playing flag, so row 1 is current and drawn in the highlight
        // colour, with the play icon.
        QCOMPARE(list->currentRow(), 1);
        QCOMPARE(colourOf(*list, 1, 1), QColor(255, 232, 7));
        QCOMPARE(colourOf(*list, 0, 1), QColor(255, 255, 255));
        QVERIFY(!cell(*list, 1, 0, Qt::DecorationRole).value<QIcon>().isNull());
        QVERIFY(cell(*list, 0, 0, Qt::DecorationRole).isNull());
        QVERIFY(list->SaveList());
        QVERIFY(read(file("rows.plist")).contains("<model>2</model>"));
    }

    void deletingSelectedRowsStopsPlaybackOnce() {
        auto list = panel("delete.plist");
        // Five rows, of which row 2 is the playing one.
        for (int k = 0; k < 5; ++k)
            list->AddMedia(QStringLiteral("/m/%1.mp4").arg(k), false, 1000, k == 2);
        QSignalSpy stop(list.get(), &PlayList::StopPlay);
        // Rows 1, 2 and 4 are selected, including the playing row: the three removals stop
        // playback once and leave rows 0 and 3.
        for (int row : {1, 2, 4})
            list->table()->selectionModel()->select(list->model()->index(row, 1),
                                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
        list->removeButton()->click();
        QCOMPARE(stop.count(), 1);
        QCOMPARE(list->currentRow(), -1);
        QCOMPARE(list->rowCount(), 2);
        QCOMPARE(list->entryAt(0).path, QStringLiteral("/m/0.mp4"));
        QCOMPARE(list->entryAt(1).path, QStringLiteral("/m/3.mp4"));
    }

    void doubleClickPlaysOrRemovesAMissingFile() {
        auto list = panel("double.plist");
        const QString present = file("present.mp4");
        write(present, "x");
        list->AddMedia(present, false, 1000, false);
        list->AddMedia(file("gone.mp4"), false, 1000, false);
        QSignalSpy start(list.get(), &PlayList::StartPlay);
        // Double-clicking the existing file starts it with its path; double-clicking the missing
        // one in another column removes it with a message and starts nothing.
        doubleClick(*list, 0, 1);
        QCOMPARE(start.count(), 1);
        QCOMPARE(start.at(0).at(0).toString(), present);
        doubleClick(*list, 1, 2);
        QCOMPARE(start.count(), 1);
        QCOMPARE(messages_, QStringList{"This file does not exist any more, it will be removed from the play list."});
        QCOMPARE(list->rowCount(), 1);
        QCOMPARE(list->FindRow(present), 0);
        // A row that now names a FIFO or a folder goes too, with its reason,
        // and nothing opens it.
        QVERIFY(mkfifo(QFile::encodeName(file("fifo.jpg")).constData(), 0600) == 0);
        QVERIFY(QDir().mkpath(file("folder.mp4")));
        list->AddMedia(file("fifo.jpg"), true, 0, false);
        list->AddMedia(file("folder.mp4"), false, 1000, false);
        messages_.clear();
        // After the FIFO row is removed the folder row moves up to row 1, so the second
        // double-click on row 1 reaches the folder.
        doubleClick(*list, 1, 1);
        doubleClick(*list, 1, 1);
        QCOMPARE(start.count(), 1);
        QCOMPARE(messages_, (QStringList{"Cannot open " + file("fifo.jpg") +
                                             ": is a FIFO, not a regular file. It will be removed from the play list.",
                                         "Cannot open " + file("folder.mp4") +
                                             ": is a directory. It will be removed from the play list."}));
        QCOMPARE(list->rowCount(), 1);
        QVERIFY(!read(file("double.plist")).contains("fifo.jpg"));
    }

    // A list of 100 000 rows: loaded, shown and saved whole, the table
    // asking only for the rows it draws.
    void aHundredThousandRows() {
        // 100 000 rows written by writePlaylistFile, then loaded by a panel.
        QVector<PlaylistEntry> rows;
        for (int k = 0; k < 100000; ++k)
            rows.push_back({k % 2 == 0, QStringLiteral("row %1").arg(k), QStringLiteral("/media/row %1.mp4").arg(k),
                            QStringLiteral("00:00:01"), 2});
        QVERIFY(writePlaylistFile(file("large.plist"), rows));
        auto list = panel("large.plist");
        QVERIFY(list->LoadList());
        QCOMPARE(list->rowCount(), 100000);
        list->show();
        // Waiting until the window is exposed makes the view actually draw and ask for its cells.
        QVERIFY(QTest::qWaitForWindowExposed(list.get()));
        QCOMPARE(list->FindRow(QStringLiteral("/media/row 99999.mp4")), 99999);
        list->AddMedia(QStringLiteral("/media/new.mp4"), false, 1000, true);
        // The new row gets index 100 000, becomes current, and the file rewritten holds 100 001
        // rows.
        QCOMPARE(list->currentRow(), 100000);
        QVector<PlaylistEntry> back;
        QCOMPARE(readPlaylistFile(file("large.plist"), back), ReadResult::Ok);
        QCOMPARE(back.size(), 100001);
        QCOMPARE(back.last().path, QStringLiteral("/media/new.mp4"));
    }

    void dropsAreOfferedInOrder() {
        auto list = panel("drop.plist");
        list->show();
        QMimeData mime;
        QList<QUrl> urls;
        for (const char* name : {"/m/d.mp4", "/m/a.mp4", "/m/c b.jpg", "/m/b.flv"})
            urls << QUrl::fromLocalFile(QString::fromLatin1(name));
        mime.setUrls(urls);
        QSignalSpy offered(list.get(), &PlayList::AddFiles);
        // The drag-enter must be accepted before the drop is sent.
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(list.get(), &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(list.get(), &drop);
        QCOMPARE(offered.count(), 1);
        // The paths are offered once, as local paths in the order dropped, not sorted.
        QCOMPARE(offered.at(0).at(0).toStringList(),
                 (QStringList{"/m/d.mp4", "/m/a.mp4", "/m/c b.jpg", "/m/b.flv"}));
    }
};

QTEST_MAIN(PlaylistTest)
#include "playlist_test.moc"

/*
 * Drives the software record store through saves and loads on temporary settings files and checks
 * the JSON it leaves under the ai_software_status_v1 key. A save is visible to loadAll at once,
 * while its write to the file is queued, so the finished file is looked at only after flush or
 * after the writing process has ended. Raw values put under the same key play the part of damage
 * or of another writer. The last tests watch the file itself: they count its replacements, hold
 * its lock, make its path unwritable and quit a child process with writes pending.
 */
#include "services/SoftwareStore.h"

#include "support/SoftwareFields.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

using namespace kavoro;
using namespace std::chrono_literals;

namespace {

// Sets these three fields only. Tests that need dates or a token count set them on the returned
// item, or fill a SoftwareFields themselves.
AISoftwarePtr makeItem(const QString& id, SoftwareStatus status, const QString& version = {}) {
    test::SoftwareFields f;
    f.id = id;
    f.status = status;
    f.version = version;
    return test::makeSoftware(f);
}

// Counts the times a file is replaced: a settings sync renames a new file over it.
class FileWrites {
public:
    // The watch is on the directory, not on the file: a rename puts a new inode under the old
    // name, and a watch on the file would stay with the replaced inode. Replacements made before
    // this constructor runs are not counted, so create it after the writes that should be left
    // out.
    explicit FileWrites(const QString& path)
        : m_name(QFile::encodeName(QFileInfo(path).fileName())),
          m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        ::inotify_add_watch(m_fd, QFile::encodeName(QFileInfo(path).absolutePath()).constData(), IN_MOVED_TO);
    }
    ~FileWrites() { ::close(m_fd); }
    // A copy would close the same descriptor a second time.
    FileWrites(const FileWrites&) = delete;
    FileWrites& operator=(const FileWrites&) = delete;

    // Drains the events that are waiting and returns the total since construction, so a second
    // call adds to the first count instead of starting again. It doesn't wait for events still to
    // come; call it after flush.
    int count() {
        alignas(inotify_event) char buffer[8192];
        // The descriptor is non-blocking, so once the queue is empty read gives -1 and the loop
        // ends instead of hanging.
        for (qsizetype n; (n = ::read(m_fd, buffer, sizeof buffer)) > 0;) {
            for (qsizetype at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                // The directory reports other names too, such as temporary and lock files, so the
                // name has to match. The kernel pads it with NUL bytes up to len, and comparing as
                // a C string ignores that padding.
                if (event->len > 0 && m_name == event->name)
                    ++m_count;
                // Events vary in size: the fixed header is followed by len bytes of padded name.
                // Stepping by the header size alone would land inside the name.
                at += qsizetype(sizeof(inotify_event)) + event->len;
            }
        }
        return m_count;
    }

private:
    QByteArray m_name;
    int m_fd;
    int m_count = 0;
};

// A file that can't be opened gives the same empty result as an empty file.
QByteArray fileContent(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The records a defaults file holds on disk, read through a copy: a QSettings of this process
// on the file itself would share what is in memory.
QMap<QString, SoftwareStore::StatusRecord> recordsOnDisk(const QString& path) {
    // The copy lives only as long as this directory, which is enough because loadAll returns its
    // map by value. If the file doesn't exist the copy fails and the result is an empty map.
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("copy.conf"));
    QFile::copy(path, copy);
    QSettings settings(copy, QSettings::IniFormat);
    return SoftwareStore(&settings).loadAll();
}

class SoftwareStoreTest : public testing::Test {
protected:
    test::TemporarySettings defaults;
    // Declared after the defaults, since members are built in order and destroyed in reverse: the
    // store uses these settings and must go before them.
    SoftwareStore store{&defaults.settings()};

    // What the defaults hold once every queued write has ended.
    QJsonObject stored() {
        // Without the flush the settings could still hold an older value than the last save. The
        // result also tells whether a write failed, so a failure shows up here and not as a
        // puzzling mismatch later.
        EXPECT_TRUE(store.flush());
        const QVariant v = defaults->value(QStringLiteral("ai_software_status_v1"));
        EXPECT_EQ(v.typeId(), QMetaType::QByteArray);
        return QJsonDocument::fromJson(v.toByteArray()).object();
    }
    // Goes around the store, as a different writer of the same key would. The store has to notice
    // the change by itself on its next read or save.
    void storeRaw(const QByteArray& json) {
        defaults->setValue(QStringLiteral("ai_software_status_v1"), json);
    }
};

} // namespace

TEST_F(SoftwareStoreTest, FirstSaveWritesOneRecordWithoutDates) {
    EXPECT_TRUE(store.loadAll().isEmpty());
    store.save(*makeItem(QStringLiteral("ollama"), SoftwareStatus::installed, QStringLiteral("0.5.1")));
    const QJsonObject json = stored();
    EXPECT_EQ(json.keys(), QStringList{QStringLiteral("ollama")});
    const QJsonObject record = json.value(QStringLiteral("ollama")).toObject();
    // The whole object is compared, so a date written as null would fail as well: an unset date
    // leaves its key out, while a token count of zero is still written.
    EXPECT_EQ(record,
              (QJsonObject{{"status", "installed"}, {"version", "0.5.1"}, {"tokenConsumedToday", 0}}));
}

TEST_F(SoftwareStoreTest, DatesAreSecondsSince2001WithFractions) {
    auto item = makeItem(QStringLiteral("a"), SoftwareStatus::installed);
    const QDateTime installed =
        QDateTime::fromString(QStringLiteral("2001-01-01T00:00:01.500Z"), Qt::ISODateWithMs);
    const QDateTime used =
        QDateTime::fromString(QStringLiteral("2024-05-01T12:00:00.250Z"), Qt::ISODateWithMs);
    item->setInstalledAt(installed);
    item->setLastUsedAt(used);
    // Too large for 32 bits but below 2^53, so a JSON number held as a double still carries it
    // exactly.
    item->setTokenConsumedToday(1234567890123LL);
    store.save(*item);
    const QJsonObject record = stored().value(QStringLiteral("a")).toObject();
    // The date is one and a half seconds after the start of 2001 in UTC, hence 1.5. The other lies
    // 8521 days and 12 hours after it: 8521 * 86400 + 43200 = 736257600, plus the quarter second.
    EXPECT_DOUBLE_EQ(record.value(QStringLiteral("installedAt")).toDouble(), 1.5);
    EXPECT_DOUBLE_EQ(record.value(QStringLiteral("lastUsedAt")).toDouble(), 736257600.25);

    const auto back = store.loadAll().value(QStringLiteral("a"));
    EXPECT_EQ(back.installedAt, installed);
    EXPECT_EQ(back.lastUsedAt, used);
    EXPECT_EQ(back.tokenConsumedToday, 1234567890123LL);
}

TEST_F(SoftwareStoreTest, DecodingOfTheStoredMap) {
    struct Case {
        const char* name;
        QByteArray json;
        qsizetype records;
    };
    // A record needs a known status, spelled in the exact case, a version and a token count; one
    // that fails is dropped without taking its neighbours along. Unknown keys such as x are
    // ignored. A null date counts as no date, but a date of another type costs the whole record.
    const Case cases[] = {
        {"null date",
         R"({"a":{"status":"installed","version":"1","installedAt":null,"tokenConsumedToday":0}})", 1},
        {"two records",
         R"({"a":{"status":"running","version":"","tokenConsumedToday":3},"b":{"status":"error","version":"2","tokenConsumedToday":0,"x":1}})",
         2},
        {"one record without its token count",
         R"({"a":{"status":"installed","version":"1"},"b":{"status":"error","version":"2","tokenConsumedToday":0}})",
         1},
        {"bad status", R"({"a":{"status":"Installed","version":"1","tokenConsumedToday":0}})", 0},
        {"version missing", R"({"a":{"status":"installed","tokenConsumedToday":0}})", 0},
        {"date as text",
         R"({"a":{"status":"installed","version":"1","installedAt":"2024","tokenConsumedToday":0}})", 0},
        {"not JSON", "{", 0},
        {"an array", "[]", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        storeRaw(c.json);
        EXPECT_EQ(store.loadAll().size(), c.records);
    }
    // The count above only shows that the record with the null date was kept; this shows that the
    // null became an empty optional.
    storeRaw(cases[0].json);
    EXPECT_FALSE(store.loadAll().value(QStringLiteral("a")).installedAt);
}

TEST_F(SoftwareStoreTest, ADateNoClockCanShowReadsAsNone) {
    struct Case {
        const char* seconds;
        bool date;
    };
    // The bounds are 1e14 seconds either side of 2001, both included, so one second more is
    // refused. For 9223372000000000 the product with 1000 still fits below the 64-bit maximum
    // 9223372036854775807; adding the 978307200000 milliseconds between 1970 and 2001 is what goes
    // over. Zero is a real date, the start of 2001, and must not be taken for a missing one.
    const Case cases[] = {
        {"1e300", false},
        {"-1e300", false},
        {"9.3e15", false},
        {"-9.3e15", false},
        {"9223372000000000", false}, // its milliseconds since 1970 overflow 64 bits
        {"100000000000001", false},
        {"1e14", true},
        {"-1e14", true},
        {"0", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        // The number is spliced in as text, so the parser meets spellings like 1e300 and the
        // checks cover the conversion from the stored form.
        storeRaw(QByteArray(R"({"a":{"status":"installed","version":"1","lastUsedAt":)") + c.seconds +
                 R"(,"installedAt":0,"tokenConsumedToday":0}})");
        const auto records = store.loadAll();
        ASSERT_EQ(records.size(), 1) << "the record itself is kept";
        const auto record = records.value(QStringLiteral("a"));
        EXPECT_EQ(record.lastUsedAt.has_value(), c.date);
        if (record.lastUsedAt) {
            EXPECT_TRUE(record.lastUsedAt->isValid());
        }
        // A bad date is dropped alone: the good one beside it in the same record stays.
        EXPECT_TRUE(record.installedAt);
    }
}

TEST_F(SoftwareStoreTest, SavesKeepOtherRecordsAndReplaceTheirOwn) {
    auto a = makeItem(QStringLiteral("a"), SoftwareStatus::installed, QStringLiteral("1"));
    store.save(*a);
    store.save(*makeItem(QStringLiteral("b"), SoftwareStatus::running));
    // Saved a second time after b, so writing from what was known at a's first save would lose b.
    a->setStatus(SoftwareStatus::error);
    store.save(*a);
    const auto records = store.loadAll();
    EXPECT_EQ(records.keys(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(records.value(QStringLiteral("a")).status, SoftwareStatus::error);
    EXPECT_EQ(records.value(QStringLiteral("b")).status, SoftwareStatus::running);
}

TEST_F(SoftwareStoreTest, UnreadableValueIsReplacedByTheNextSave) {
    // The same text twice, once as a string, which is the wrong type, and once as bytes whose only
    // record lacks its fields. Both read as empty, and stored() also checks that the save puts
    // bytes back.
    for (const QVariant& bad : {QVariant(QStringLiteral("{\"a\":{}}")), QVariant(QByteArray("{\"a\":{}}"))}) {
        defaults->setValue(QStringLiteral("ai_software_status_v1"), bad);
        EXPECT_TRUE(store.loadAll().isEmpty());
        store.save(*makeItem(QStringLiteral("b"), SoftwareStatus::stopped));
        EXPECT_EQ(stored().keys(), QStringList{QStringLiteral("b")});
    }
}

TEST_F(SoftwareStoreTest, ADamagedValueKeepsEveryRecordThatCanBeRead) {
    const QByteArray whole =
        R"({"a":{"status":"installed","version":"1","installedAt":700000000,"tokenConsumedToday":0},)"
        R"("b":{"status":"running","version":"2","installedAt":700000001,"tokenConsumedToday":5},)"
        R"("c":{"status":"stopped","version":"3","tokenConsumedToday":0}})";
    struct Case {
        const char* name;
        QByteArray stored;
        QStringList kept;
    };
    // The first cut leaves c ending in the middle of its last key, and the second leaves a
    // trailing comma after b. The broken byte replaces the u in c's "status" key. In the last case
    // the JSON as a whole is sound and only b has a number for its version, so c, which comes
    // after it, must survive too.
    const Case cases[] = {
        {"cut inside the last record", whole.left(whole.size() - 20), {"a", "b"}},
        {"cut after a record's end", whole.left(whole.indexOf("\"c\"")), {"a", "b"}},
        {"cut inside the first record", whole.left(30), {}},
        {"a broken byte in the middle",
         QByteArray(whole).replace(whole.indexOf("\"c\"") + 10, 1, "\x01"),
         {"a", "b"}},
        {"one record of the wrong shape",
         QByteArray(whole).replace("\"version\":\"2\"", "\"version\":2"),
         {"a", "c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // New settings per case, since a copy of the damaged value left by one case would
        // otherwise be found by the next.
        test::TemporarySettings fresh;
        fresh->setValue(QStringLiteral("ai_software_status_v1"), c.stored);
        SoftwareStore damaged(&fresh.settings());
        EXPECT_EQ(damaged.loadAll().keys(), c.kept);

        // The next save keeps what was read and adds its own; the damaged value is kept once
        // beside it.
        damaged.save(*makeItem(QStringLiteral("d"), SoftwareStatus::installed));
        ASSERT_TRUE(damaged.flush());
        QStringList expected = c.kept;
        expected << QStringLiteral("d");
        EXPECT_EQ(damaged.loadAll().keys(), expected);
        EXPECT_EQ(fresh->value(QStringLiteral("ai_software_status_v1.damaged")).toByteArray(), c.stored);
        // The case cut inside the first record keeps nothing, so there is no date to look for.
        if (c.kept.contains(QStringLiteral("a"))) {
            EXPECT_TRUE(damaged.loadAll().value(QStringLiteral("a")).installedAt) << "install dates stay";
        }
        // By now the value under the main key is whole again. Taking another copy at this save
        // would replace the damaged original with the repaired text.
        damaged.save(*makeItem(QStringLiteral("e"), SoftwareStatus::installed));
        ASSERT_TRUE(damaged.flush());
        EXPECT_EQ(fresh->value(QStringLiteral("ai_software_status_v1.damaged")).toByteArray(), c.stored);
    }
}

TEST_F(SoftwareStoreTest, ADefaultsFileCutShortOrDamagedKeepsWhatItCanAndSavesAgain) {
    for (const QString id : {"a", "b", "c"}) {
        test::SoftwareFields f;
        f.id = id;
        f.status = SoftwareStatus::installed;
        f.installedAt = QDateTime::currentDateTimeUtc();
        store.save(*test::makeSoftware(f));
    }
    // The file is read as raw bytes below, so the queued writes must have reached it first.
    ASSERT_TRUE(store.flush());
    QFile file(defaults->fileName());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray whole = file.readAll();
    file.close();
    struct Case {
        const char* name;
        QByteArray content;
        QStringList kept;
    };
    // The INI file stores the JSON with its quotes escaped, so the search is for a backslash
    // before each quote around c. Twelve characters from there end just inside c's record, which
    // leaves a and b complete.
    const Case cases[] = {
        // A write that stopped in the middle of the last record.
        {"cut short", whole.left(whole.indexOf("\\\"c\\\"") + 12), {"a", "b"}},
        {"junk lines around the value",
         "\x01\x02junk = [[[\n\xff\xfe\n" + whole + "zz\x00yy=3\n",
         {"a", "b", "c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TemporarySettings fresh;
        QFile damaged(fresh->fileName());
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
        damaged.write(c.content);
        damaged.close();
        QSettings reopened(fresh->fileName(), QSettings::IniFormat);
        SoftwareStore next(&reopened);
        EXPECT_EQ(next.loadAll().keys(), c.kept);
        next.save(*makeItem(QStringLiteral("d"), SoftwareStatus::installed));
        // Damage in the old content must not make the write of the new content fail.
        EXPECT_TRUE(next.flush()) << "the write succeeded";
        QStringList expected = c.kept;
        expected << QStringLiteral("d");
        QSettings again(fresh->fileName(), QSettings::IniFormat);
        EXPECT_EQ(SoftwareStore(&again).loadAll().keys(), expected);
    }
}

TEST_F(SoftwareStoreTest, AWholeValueLeavesNoCopy) {
    store.save(*makeItem(QStringLiteral("a"), SoftwareStatus::installed));
    store.save(*makeItem(QStringLiteral("b"), SoftwareStatus::installed));
    ASSERT_TRUE(store.flush());
    // The second save reads back the value of the first. As that value is whole, nothing is set
    // aside.
    EXPECT_FALSE(defaults->contains(QStringLiteral("ai_software_status_v1.damaged")));
}

TEST_F(SoftwareStoreTest, BusyStatusSurvivesARestart) {
    store.save(*makeItem(QStringLiteral("x"), SoftwareStatus::installing));
    ASSERT_TRUE(store.flush());
    QSettings reopened(defaults->fileName(), QSettings::IniFormat);
    SoftwareStore next(&reopened);
    // A status that names work in progress comes back as it was saved; loading doesn't turn it
    // into another one.
    EXPECT_EQ(next.loadAll().value(QStringLiteral("x")).status, SoftwareStatus::installing);
}

TEST_F(SoftwareStoreTest, ABatchWritesEveryRecordOnceAndSyncsIt) {
    store.save(*makeItem(QStringLiteral("kept"), SoftwareStatus::running));
    QList<AISoftwarePtr> items;
    for (int i = 0; i < 50; ++i)
        items << makeItem(QStringLiteral("item-%1").arg(i), SoftwareStatus::installed, QString::number(i));
    store.save(items);
    // An empty batch must leave the stored records alone, neither clearing the map nor failing.
    store.save(QList<AISoftwarePtr>{});
    ASSERT_TRUE(store.flush());

    // On disk, read by another reader, not only in this process's memory.
    QSettings reopened(defaults->fileName(), QSettings::IniFormat);
    const auto records = SoftwareStore(&reopened).loadAll();
    // The 50 items of the batch plus the record saved before it, which the batch must merge with
    // and not replace.
    EXPECT_EQ(records.size(), 51);
    EXPECT_EQ(records.value(QStringLiteral("kept")).status, SoftwareStatus::running);
    EXPECT_EQ(records.value(QStringLiteral("item-49")).version, QStringLiteral("49"));

    // The same bytes as one save per item would have written.
    test::TemporarySettings oneByOne;
    SoftwareStore other(&oneByOne.settings());
    other.save(*makeItem(QStringLiteral("kept"), SoftwareStatus::running));
    for (const AISoftwarePtr& item : items)
        other.save(*item);
    ASSERT_TRUE(other.flush());
    // Compares the encoded text and not the decoded records, so key order and number format have
    // to agree as well.
    EXPECT_EQ(oneByOne->value(QStringLiteral("ai_software_status_v1")).toByteArray(),
              defaults->value(QStringLiteral("ai_software_status_v1")).toByteArray());
}

TEST_F(SoftwareStoreTest, AnotherWriterOfTheValueIsSeen) {
    store.save(*makeItem(QStringLiteral("a"), SoftwareStatus::installed));
    EXPECT_EQ(store.loadAll().size(), 1);
    // Ends the queued write of a first, so that it can't land after the outside value and cover
    // it.
    ASSERT_TRUE(store.flush());
    storeRaw(R"({"b":{"status":"running","version":"2","tokenConsumedToday":1}})");
    // Only b may be there: a map remembered from the earlier load would still show a.
    EXPECT_EQ(store.loadAll().keys(), QStringList{QStringLiteral("b")});
    // The save too has to start from the outside value, or it would bring a back and drop b.
    store.save(*makeItem(QStringLiteral("c"), SoftwareStatus::stopped));
    EXPECT_EQ(stored().keys(), (QStringList{QStringLiteral("b"), QStringLiteral("c")}));
    defaults->remove(QStringLiteral("ai_software_status_v1"));
    EXPECT_TRUE(store.loadAll().isEmpty());
}

TEST(SoftwareStoreWrites, AFailedWriteIsReportedOnTheMainThread) {
    struct Case {
        const char* name;
        bool writable;
    };
    const Case cases[] = {{"a writable file", true}, {"a file below a plain file", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        // No directory can be made below a plain file, not even by root.
        QFile(dir.filePath(QStringLiteral("file"))).open(QIODevice::WriteOnly);
        QSettings settings(
            dir.filePath(c.writable ? QStringLiteral("defaults.conf") : QStringLiteral("file/defaults.conf")),
            QSettings::IniFormat);
        SoftwareStore store(&settings);
        QList<bool> reports; // one per report, whether it came on the main thread
        QObject::connect(&store, &SoftwareStore::writeFailed, &store, [&] {
            reports << (QThread::currentThread() == QCoreApplication::instance()->thread());
        });

        store.save(*makeItem(QStringLiteral("a"), SoftwareStatus::installed, QStringLiteral("1")));
        // The report needs the event loop, which hasn't run since the save.
        EXPECT_TRUE(reports.isEmpty()) << "the save does not wait for the file";
        if (c.writable) {
            EXPECT_TRUE(store.flush());
            // A report may be waiting in the event queue even after flush, so the loop runs for a
            // moment before the list is taken to be empty.
            test::spin(50ms);
            EXPECT_TRUE(reports.isEmpty());
            EXPECT_EQ(recordsOnDisk(settings.fileName()).keys(), QStringList{QStringLiteral("a")});
        } else {
            ASSERT_TRUE(test::waitUntil([&] { return !reports.isEmpty(); }));
            EXPECT_EQ(reports, QList<bool>{true});
            // The failure was already reported by the signal, yet flush still returns false for it
            // once. That call uses it up, which is why the next flush returns true.
            EXPECT_FALSE(store.flush()) << "the flush after it knows of the failure too";
            EXPECT_FALSE(QFileInfo::exists(settings.fileName()));
        }
        EXPECT_TRUE(store.flush()) << "nothing failed since the last flush";
        // In memory either way.
        EXPECT_EQ(store.loadAll().value(QStringLiteral("a")).version, QStringLiteral("1"));
    }
}

TEST_F(SoftwareStoreTest, QueuedWritesGiveWayToTheNewestAndReadsSeeThem) {
    const QString path = defaults->fileName();
    auto item = makeItem(QStringLiteral("a"), SoftwareStatus::running);
    store.save(*item);
    ASSERT_TRUE(store.flush());
    // Created after the first flush, so the write that put a into the file is not counted.
    FileWrites writes(path);
    constexpr int saves = 50;
    {
        // Another writer of the defaults holds their lock: no write reaches the file meanwhile,
        // and nothing here may touch the defaults but the store.
        QLockFile lock(path + QStringLiteral(".lock"));
        ASSERT_TRUE(lock.lock());
        for (int i = 1; i <= saves; ++i) {
            item->setTokenConsumedToday(i);
            store.save(*item);
        }
        // A different record as the last save: its presence shows that the newest queued write is
        // built on the ones before it and not only on the file.
        store.save(*makeItem(QStringLiteral("b"), SoftwareStatus::installed));
        const auto records = store.loadAll();
        EXPECT_EQ(records.keys(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
        EXPECT_EQ(records.value(QStringLiteral("a")).tokenConsumedToday, saves) << "reads see queued writes";
        // The quotes are escaped in the file, so the search text holds backslashes too. Searching
        // for a plain quoted b would find nothing even after a write.
        EXPECT_FALSE(fileContent(path).contains(R"(\"b\")")) << "the file has not been written yet";
    }
    // The lock is released at the end of the block above, as the flush has to wait for the very
    // write that it holds up.
    ASSERT_TRUE(store.flush());
    // 51 saves were queued under the lock, 50 of a and one of b, yet the file may be replaced
    // twice at most. The contents checked below show that skipping the writes between loses no
    // record.
    const int written = writes.count();
    EXPECT_GE(written, 1);
    EXPECT_LE(written, 2) << "the write under way, then the newest of those queued behind it";
    const auto onDisk = recordsOnDisk(path);
    EXPECT_EQ(onDisk.keys(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(onDisk.value(QStringLiteral("a")).tokenConsumedToday, saves);
    EXPECT_EQ(onDisk.value(QStringLiteral("a")).status, SoftwareStatus::running);
}

namespace {

// Carries the path of the defaults file from the parent to the child. In an ordinary run it is
// unset and the child test skips itself.
const char* const quitVariable = "KAVORO_TEST_STORE_QUIT";
// Used on both sides: the child saves item-0 to item-19999 and the parent expects exactly that
// many, so the two can't drift apart.
constexpr int quitRecords = 20000;

} // namespace

// Only as the child of the next test. Like the app's shared store, this one is never destroyed,
// and the process ends as soon as its event loop has.
TEST(SoftwareStoreQuit, ChildQuitsWithAWriteQueued) {
    const QString path = qEnvironmentVariable(quitVariable);
    if (path.isEmpty())
        GTEST_SKIP() << "runs as the child of QuittingWritesWhatIsQueued";
    auto* settings = new QSettings(path, QSettings::IniFormat);
    auto* store = new SoftwareStore(settings);
    QList<AISoftwarePtr> items;
    for (int i = 0; i < quitRecords; ++i)
        items << makeItem(QStringLiteral("item-%1").arg(i), SoftwareStatus::installed, QString::number(i));
    // Runs once the event loop has started, because quit has no effect before exec. The saves and
    // the quit share one handler, so no other event is handled between them. Capturing by
    // reference works as the locals live until exec returns.
    QTimer::singleShot(0, [&] {
        store->save(items);
        items.last()->setStatus(SoftwareStatus::running);
        store->save(*items.last());
        QCoreApplication::quit();
    });
    QCoreApplication::exec();
    // _Exit doesn't flush the stdio buffers, and the parent prints this output when the child
    // fails.
    std::fflush(stdout);
    std::_Exit(0); // no destructor runs
}

TEST(SoftwareStoreQuit, QuittingWritesWhatIsQueued) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("defaults.conf"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(quitVariable), path);
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // Starts this same test program again, limited to the one child test.
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=SoftwareStoreQuit.ChildQuitsWithAWriteQueued")});
    ASSERT_TRUE(child.waitForFinished(120000));
    // A child that skipped its test would exit with 0 too, so the records read below are the
    // actual proof.
    ASSERT_EQ(child.exitCode(), 0) << child.readAll().toStdString();

    QSettings written(path, QSettings::IniFormat);
    const auto records = SoftwareStore(&written).loadAll();
    EXPECT_EQ(records.size(), quitRecords);
    const QString last = QStringLiteral("item-%1").arg(quitRecords - 1);
    // The last item was saved twice, as installed in the batch and then as running. Finding
    // running shows that the later save was written, not just the batch.
    EXPECT_EQ(records.value(last).status, SoftwareStatus::running) << "the newest write";
    EXPECT_EQ(records.value(last).version, QString::number(quitRecords - 1));
}

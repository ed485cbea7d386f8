#pragma once

#include <QByteArray>
#include <QList>
#include <QSettings>
#include <QString>
#include <QThreadPool>
#include <QVariantMap>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>

namespace kavoro {

// Writes one value of a settings file, and syncs the file, on a thread of its own: making the
// bytes, the file's escaping and the disk write all happen there. One write runs at a time, in
// the order given; a write queued while another still waits takes its place, so a burst of
// writes costs one or two rewrites of the file and the file always ends with the newest value.
//
// Used from one thread, its owner's. The writer shares the file's contents in memory with every
// other QSettings of this process on the same file, so they see a value once it is set.
class SettingsValueWriter {
public:
    struct Write {
        // Set as given, before the value; a later queued write's entry for the same key wins.
        QVariantMap alsoSet;
        // Makes the value, on the writer's thread.
        std::function<QByteArray()> encode;
    };

    struct Outcome {
        bool failed = false;
        // What was set (and, unless the write failed, is in the file).
        QByteArray bytes;
    };

    // `outcomeReady` runs on the writer's thread after each write; it must not block.
    SettingsValueWriter(QString fileName, QSettings::Format format, QString key,
                        std::function<void()> outcomeReady);
    // Waits for the queued writes.
    ~SettingsValueWriter();

    SettingsValueWriter(const SettingsValueWriter&) = delete;
    SettingsValueWriter& operator=(const SettingsValueWriter&) = delete;

    void write(Write write);
    // Blocks until every queued write has ended.
    void waitUntilIdle();
    // The outcomes of the writes that ended since the last call, oldest first.
    QList<Outcome> takeOutcomes();
    // Whether a write is queued or running, or its outcome has not been taken.
    bool isBusy() const;

private:
    void run();
    Outcome perform(const Write& write) const;

    const QString m_fileName;
    const QSettings::Format m_format;
    const QString m_key;
    const std::function<void()> m_outcomeReady;

    mutable std::mutex m_mutex;
    std::condition_variable m_idle;
    std::optional<Write> m_queued;
    bool m_running = false;
    QList<Outcome> m_outcomes;

    // Last, so that its thread has ended before the members above go.
    QThreadPool m_thread;
};

} // namespace kavoro

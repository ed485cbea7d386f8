/*
 * Passes writes to a pool thread through one waiting slot, which shares a mutex with the running
 * flag and the finished outcomes. write fills the slot or merges into it and starts run when none
 * is active; run empties the slot, performs the write, stores its outcome and calls outcomeReady,
 * until it finds the slot empty. The stored outcomes stay until takeOutcomes collects them.
 */
#include "utilities/SettingsValueWriter.h"

namespace kavoro {

SettingsValueWriter::SettingsValueWriter(QString fileName, QSettings::Format format, QString key,
                                         std::function<void()> outcomeReady)
    : m_fileName(std::move(fileName)), m_format(format), m_key(std::move(key)),
      m_outcomeReady(std::move(outcomeReady)) {
    m_thread.setMaxThreadCount(1);
}

SettingsValueWriter::~SettingsValueWriter() {
    waitUntilIdle();
}

void SettingsValueWriter::write(Write write) {
    const std::lock_guard lock(m_mutex);
    if (m_queued) {
        m_queued->alsoSet.insert(write.alsoSet);
        m_queued->encode = std::move(write.encode);
    } else {
        m_queued = std::move(write);
    }
    if (!m_running) {
        m_running = true;
        m_thread.start([this] { run(); });
    }
}

void SettingsValueWriter::waitUntilIdle() {
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return !m_running; });
}

QList<SettingsValueWriter::Outcome> SettingsValueWriter::takeOutcomes() {
    const std::lock_guard lock(m_mutex);
    return std::exchange(m_outcomes, {});
}

// Still true inside outcomeReady, even once the outcomes are taken, since run clears the flag only
// on a later pass.
bool SettingsValueWriter::isBusy() const {
    const std::lock_guard lock(m_mutex);
    return m_running || !m_outcomes.isEmpty();
}

void SettingsValueWriter::run() {
    for (;;) {
        Write next;
        {
            const std::lock_guard lock(m_mutex);
            // Clearing the flag under the same lock that found the slot empty leaves no gap: a
            // later write sees it cleared and starts a new run.
            if (!m_queued) {
                m_running = false;
                m_idle.notify_all();
                return;
            }
            next = std::move(*m_queued);
            m_queued.reset();
        }
        // Runs unlocked, so write and takeOutcomes need not wait for the disk.
        Outcome outcome = perform(next);
        {
            const std::lock_guard lock(m_mutex);
            m_outcomes.append(std::move(outcome));
        }
        m_outcomeReady();
    }
}

SettingsValueWriter::Outcome SettingsValueWriter::perform(const Write& write) const {
    const QByteArray bytes = write.encode();
    // One object per write: a QSettings posts itself an update event on every change, and this
    // thread has no event loop to take them.
    QSettings settings(m_fileName, m_format);
    for (auto it = write.alsoSet.cbegin(); it != write.alsoSet.cend(); ++it)
        settings.setValue(it.key(), it.value());
    settings.setValue(m_key, bytes);
    settings.sync();
    // A format error stays from reading a damaged file; only a failed write is a failure.
    return {settings.status() == QSettings::AccessError, bytes};
}

} // namespace kavoro

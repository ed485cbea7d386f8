#pragma once

// When top-level windows are mapped, unmapped and first painted, as the X server reports them
// (damage reports), so nothing in the app watched is instrumented. Header-only: the start-up
// benchmark uses it too.
#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <optional>
#include <poll.h>
#include <vector>

namespace kavoro::test {

class WindowTimeline {
public:
    using Clock = std::chrono::steady_clock;
    struct Window {
        std::optional<Clock::time_point> mapped, unmapped, painted;
    };

    // On `display`; null: $DISPLAY.
    explicit WindowTimeline(const char* display = nullptr) {
        m_connection = xcb_connect(display, nullptr);
        if (xcb_connection_has_error(m_connection))
            return;
        const xcb_query_extension_reply_t* damage = xcb_get_extension_data(m_connection, &xcb_damage_id);
        if (!damage || !damage->present)
            return;
        m_damageEvent = damage->first_event + XCB_DAMAGE_NOTIFY;
        std::free(xcb_damage_query_version_reply(m_connection, xcb_damage_query_version(m_connection, 1, 1),
                                                 nullptr));
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_connection, root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(m_connection);
        m_ready = true;
    }
    ~WindowTimeline() { xcb_disconnect(m_connection); }
    WindowTimeline(const WindowTimeline&) = delete;
    WindowTimeline& operator=(const WindowTimeline&) = delete;

    bool ready() const { return m_ready; }

    // Takes the events the server has sent; waits up to `waitMs` for the first of them.
    void poll(int waitMs = 0) {
        pollfd fd{xcb_get_file_descriptor(m_connection), POLLIN, 0};
        if (waitMs > 0)
            ::poll(&fd, 1, waitMs);
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
            const Clock::time_point at = Clock::now();
            const uint8_t type = event->response_type & 0x7f;
            if (type == XCB_CREATE_NOTIFY) {
                const auto* created = reinterpret_cast<xcb_create_notify_event_t*>(event);
                const xcb_damage_damage_t damage = xcb_generate_id(m_connection);
                // Input-only windows refuse; their error is ignored.
                xcb_damage_create(m_connection, damage, created->window, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
                xcb_flush(m_connection);
                m_damages.push_back(damage);
            } else if (type == XCB_MAP_NOTIFY) {
                m_windows[reinterpret_cast<xcb_map_notify_event_t*>(event)->window].mapped = at;
            } else if (type == XCB_UNMAP_NOTIFY) {
                m_windows[reinterpret_cast<xcb_unmap_notify_event_t*>(event)->window].unmapped = at;
            } else if (type == m_damageEvent) {
                const auto* notify = reinterpret_cast<xcb_damage_notify_event_t*>(event);
                Window& window = m_windows[notify->drawable];
                if (!window.painted && notify->area.width >= 100 && notify->area.height >= 100) {
                    window.painted = at;
                    if (!m_firstPaint)
                        m_firstPaint = at;
                }
            }
            std::free(event);
        }
    }

    Window window(xcb_window_t id) const {
        const auto found = m_windows.find(id);
        return found == m_windows.end() ? Window{} : found->second;
    }

    // The first paint, of at least 100 by 100 pixels, into a window made since the last forget().
    std::optional<Clock::time_point> firstPaint() const { return m_firstPaint; }

    // Forgets the windows seen so far and ends their damage reports.
    void forget() {
        for (const xcb_damage_damage_t damage : m_damages)
            xcb_damage_destroy(m_connection, damage);
        xcb_flush(m_connection);
        m_damages.clear();
        m_windows.clear();
        m_firstPaint.reset();
    }

private:
    xcb_connection_t* m_connection = nullptr;
    uint8_t m_damageEvent = 0;
    bool m_ready = false;
    std::vector<xcb_damage_damage_t> m_damages;
    std::map<xcb_window_t, Window> m_windows;
    std::optional<Clock::time_point> m_firstPaint;
};

} // namespace kavoro::test

// SPDX-License-Identifier: GPL-3.0-or-later
// The editor's start-up, from exec to its window being mapped on the X server, on card images
// side by side: each round starts the editor once on every card (and once more with a second
// editor, when given, on the last card), in turn, so that a busy machine slows all alike.
// With --overviews, also the time until the editor says every overview in view is drawn.
// Ratios are of the runs of one round (paired), never of medians of separate runs.
// Each run gets a cache folder of its own, empty: the overviews are read from the card.
// Usage: startup-bench ROUNDS EDITOR [--baseline EDITOR] [--overviews] CARD...
// Needs DISPLAY (an X server without a window manager, so the window is the root's child).
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>

namespace {

using Clock = std::chrono::steady_clock;

// Main asks the X server for events about the root window's children, then has runOnce start one
// editor per card in each round. While an editor starts, runOnce watches two sources at once, map
// events from the server and the editor's standard output through a pipe, and returns times in
// seconds counted from just before the fork. Main gathers these per card in two maps, and after
// the last round stats reduces each list to minimum, median and maximum, from which the ratios are
// taken. The event request has to be sent before the first editor starts, or its map event would
// not be reported.
const std::string TITLE = "Quorvale 3";
const std::string OVERVIEWS_DRAWN = "Overviews in view drawn";

struct Run {
    double mapped = 0;               // seconds from exec
    // Empty when the line was not seen. It is also filled if the line arrives before the window is
    // mapped in a run that did not ask for it.
    std::optional<double> overviews; // seconds from exec
};

// Returns an empty name when the server gives no reply, for instance because the window is already
// gone; that never equals TITLE. The value carries no terminating zero, so its length comes from
// the reply, which the caller of xcb has to free.
std::string windowName(xcb_connection_t* x, xcb_window_t window) {
    auto cookie =
        xcb_get_property(x, 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(x, cookie, nullptr);
    if (!reply)
        return {};
    std::string name(static_cast<const char*>(xcb_get_property_value(reply)),
                     static_cast<std::size_t>(xcb_get_property_value_length(reply)));
    std::free(reply);
    return name;
}

// Creates the atom if the server does not have it yet (the 0 is only_if_exists). Without a reply
// the result is XCB_ATOM_NONE, and freeing a null reply does nothing.
xcb_atom_t atom(xcb_connection_t* x, const char* name) {
    auto* reply = xcb_intern_atom_reply(
        x, xcb_intern_atom(x, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return value;
}

// Asks the window to close as its close button would, so the editor ends as a user ends it.
void closeWindow(xcb_connection_t* x, xcb_window_t window) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom(x, "WM_PROTOCOLS");
    event.data.data32[0] = atom(x, "WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    // With an empty event mask the server delivers the message to the client that created the
    // window, here the editor.
    xcb_send_event(x, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    // Requests wait in xcb's buffer until flushed; unsent, the message would leave runOnce
    // draining the output of an editor that was never asked to end.
    xcb_flush(x);
}

// Returns once the window is mapped and, if overviews is set, the line about them was read; only
// then does it close the editor, drain its output and reap it. It throws after 60 seconds without
// these, or when the output ends before the window shows.
Run runOnce(xcb_connection_t* x, xcb_window_t root, const std::string& editor,
            const std::string& card, bool overviews) {
    // The process id is the benchmark's own, so each run uses the same path: it is removed before
    // the start as well as after the end.
    const std::filesystem::path cache = std::filesystem::temp_directory_path() /
                                        ("startup-bench-cache-" + std::to_string(getpid()));
    std::filesystem::remove_all(cache);
    int out[2];
    if (pipe(out) != 0)
        throw std::runtime_error("pipe failed");
    xcb_flush(x);
    const Clock::time_point start = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        setenv("CUEBENCH_CARD_IMAGES", card.c_str(), 1);
        setenv("XDG_CACHE_HOME", cache.c_str(), 1);
        execl(editor.c_str(), editor.c_str(), static_cast<char*>(nullptr));
        // Reached only if execl failed. _exit skips the exit handlers and stdio buffers copied
        // from the parent; the pipe then closes, and the parent reports that the editor ended
        // early.
        _exit(127);
    }
    // While the parent held a write end, read would never report the end of the output and the
    // drain loop below would not finish.
    close(out[1]);
    Run run;
    bool mapped = false;
    xcb_window_t window = 0;
    std::string lines;
    const Clock::time_point deadline = start + std::chrono::seconds(60);
    while (!mapped || (overviews && !run.overviews)) {
        if (Clock::now() > deadline)
            throw std::runtime_error((mapped ? "the editor did not say its overviews were drawn on "
                                             : "the editor did not show its window on ") +
                                     card + "; it said:\n" + lines);
        pollfd fds[2] = {{xcb_get_file_descriptor(x), POLLIN, 0}, {out[0], POLLIN, 0}};
        // Waits at most 100 ms, so the deadline is checked even when neither source has anything
        // to say.
        poll(fds, 2, 100);
        // Takes every queued event on each pass, whatever poll said: waiting for a reply in
        // windowName can move events from the socket into xcb's own queue, where poll does not see
        // them.
        while (xcb_generic_event_t* event = xcb_poll_for_event(x)) {
            // The top bit only marks events sent by another client, so it is masked off before
            // comparing.
            if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY) {
                const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
                // Any child of the root can cause a map event, so the title decides; the first
                // match sets the time.
                if (!mapped && windowName(x, map->window) == TITLE) {
                    run.mapped = std::chrono::duration<double>(Clock::now() - start).count();
                    mapped = true;
                    window = map->window;
                }
            }
            std::free(event);
        }
        if (fds[1].revents & (POLLIN | POLLHUP)) {
            char buffer[4096];
            const ssize_t got = read(out[0], buffer, sizeof buffer);
            if (got <= 0 && !mapped)
                throw std::runtime_error("the editor ended before its window showed on " + card);
            if (got > 0) {
                // The search covers all output so far, because one read may end with "Overviews
                // in" and the next begin with " view drawn".
                lines.append(buffer, static_cast<std::size_t>(got));
                if (!run.overviews && lines.find(OVERVIEWS_DRAWN) != std::string::npos)
                    run.overviews = std::chrono::duration<double>(Clock::now() - start).count();
            }
        }
    }
    closeWindow(x, window);
    // Drain the output so the editor never blocks on it while ending.
    char buffer[4096];
    while (read(out[0], buffer, sizeof buffer) > 0) {
    }
    close(out[0]);
    int status = 0;
    // Waits for the editor to be gone, so that its cache folder is not removed under it and the
    // next run does not overlap with it.
    waitpid(child, &status, 0);
    std::filesystem::remove_all(cache);
    (void)root;
    return run;
}

struct Stats {
    double min, median, max;
};

// Needs at least one value. With an even count the median is the upper of the middle two: 1, 2, 3,
// 4 gives index 2, so 3.
Stats stats(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return {values.front(), values[values.size() / 2], values.back()};
}

void print(const std::string& name, const std::vector<double>& values) {
    const Stats s = stats(values);
    std::printf("  %-44s min %6.3f  median %6.3f  max %6.3f s\n", name.c_str(), s.min, s.median,
                s.max);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::cerr
            << "usage: startup-bench ROUNDS EDITOR [--baseline EDITOR] [--overviews] CARD...\n";
        return 2;
    }
    const int rounds = std::atoi(argv[1]);
    const std::string editor = argv[2];
    std::optional<std::string> baseline;
    bool overviews = false;
    std::vector<std::string> cards;
    for (int i = 3; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--baseline" && i + 1 < argc)
            baseline = argv[++i];
        else if (argument == "--overviews")
            overviews = true;
        else
            cards.push_back(argument);
    }
    xcb_connection_t* x = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(x)) {
        std::cerr << "startup-bench: no X server (DISPLAY)\n";
        return 2;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(x, root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(x);
    std::map<std::string, std::vector<double>> mapped, drawn;
    try {
        for (int round = 0; round < rounds; ++round) {
            for (const std::string& card : cards) {
                const Run run = runOnce(x, root, editor, card, overviews && card == cards.back());
                mapped[card].push_back(run.mapped);
                if (run.overviews)
                    drawn[card].push_back(*run.overviews);
            }
            if (baseline)
                mapped["baseline"].push_back(
                    runOnce(x, root, *baseline, cards.back(), false).mapped);
        }
    } catch (const std::exception& e) {
        std::cerr << "startup-bench: " << e.what() << '\n';
        return 1;
    }
    std::printf("Editor start-up, exec to window mapped (%d rounds):\n", rounds);
    for (const std::string& card : cards)
        print(std::filesystem::path(card).filename().string(), mapped[card]);
    if (baseline)
        print("the same on the baseline editor", mapped["baseline"]);
    // Each ratio pairs the runs of one round, so that a busy moment slows both alike.
    const auto paired = [&](const std::string& name, const std::vector<double>& ours,
                            const std::vector<double>& peer) {
        std::vector<double> ratios;
        for (std::size_t r = 0; r < ours.size() && r < peer.size(); ++r)
            ratios.push_back(ours[r] / peer[r]);
        const Stats s = stats(ratios);
        std::printf("  RATIO %s: min %.2f  median %.2f  max %.2f (%zu paired rounds)\n",
                    name.c_str(), s.min, s.median, s.max, ratios.size());
    };
    for (std::size_t i = 1; i < cards.size(); ++i)
        paired(std::filesystem::path(cards[i]).filename().string() + " / " +
                   std::filesystem::path(cards.front()).filename().string(),
               mapped[cards[i]], mapped[cards.front()]);
    if (baseline)
        paired("this editor / baseline on " +
                   std::filesystem::path(cards.back()).filename().string(),
               mapped[cards.back()], mapped["baseline"]);
    if (!drawn[cards.back()].empty()) {
        std::printf("Every overview in view drawn, from exec:\n");
        print(std::filesystem::path(cards.back()).filename().string(), drawn[cards.back()]);
    }
    return 0;
}

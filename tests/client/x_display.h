#pragma once
// The X server side of window tests: keys pressed on a window, as a keyboard's
// are, and an X server of the test's own with the screen size and content
// scale (the Xft.dpi resource, which the window library reads at start) that a
// row asks for. Xlib is taken from the window library, which links it.
// Include this last: Xlib's names (None, Status, Bool...) are macros.

#include <dlfcn.h>

#include <cstring>
#include <string>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include "support/child_process.h"

// The window library's own X display and window (declared by its native
// header, which also asks for headers of X extensions the tests do not need).
extern "C" {
Display* glfwGetX11Display(void);
Window glfwGetX11Window(GLFWwindow* window);
}

namespace vh::client::testing {

// The few Xlib calls the tests make.
struct Xlib {
    Xlib() {
        void* lib = dlopen("libX11.so.6", RTLD_LAZY);
        if (!lib) return;
        open = reinterpret_cast<decltype(open)>(dlsym(lib, "XOpenDisplay"));
        close = reinterpret_cast<decltype(close)>(dlsym(lib, "XCloseDisplay"));
        send = reinterpret_cast<decltype(send)>(dlsym(lib, "XSendEvent"));
        keycode = reinterpret_cast<decltype(keycode)>(dlsym(lib, "XKeysymToKeycode"));
        sync = reinterpret_cast<decltype(sync)>(dlsym(lib, "XSync"));
        root = reinterpret_cast<decltype(root)>(dlsym(lib, "XDefaultRootWindow"));
        change_property = reinterpret_cast<decltype(change_property)>(dlsym(lib, "XChangeProperty"));
        query_tree = reinterpret_cast<decltype(query_tree)>(dlsym(lib, "XQueryTree"));
        fetch_name = reinterpret_cast<decltype(fetch_name)>(dlsym(lib, "XFetchName"));
        free = reinterpret_cast<decltype(free)>(dlsym(lib, "XFree"));
    }
    bool ready() const {
        return open && close && send && keycode && sync && root && change_property && query_tree && fetch_name && free;
    }
    Display* (*open)(const char*) = nullptr;
    int (*close)(Display*) = nullptr;
    Status (*send)(Display*, Window, Bool, long, XEvent*) = nullptr;
    KeyCode (*keycode)(Display*, KeySym) = nullptr;
    int (*sync)(Display*, Bool) = nullptr;
    Window (*root)(Display*) = nullptr;
    int (*change_property)(Display*, Window, Atom, Atom, int, int, const unsigned char*, int) = nullptr;
    Status (*query_tree)(Display*, Window, Window*, Window*, Window**, unsigned int*) = nullptr;
    Status (*fetch_name)(Display*, Window, char**) = nullptr;
    int (*free)(void*) = nullptr;
};

class XKeys {
public:
    XKeys(Display* display, Window window) : display_(display), window_(window) {}
    explicit XKeys(GLFWwindow* window) : XKeys(glfwGetX11Display(), glfwGetX11Window(window)) {}
    bool ready() const { return display_ && window_ && x_.ready(); }

    // One key going down or up, with the modifiers held at the time.
    void key(KeySym sym, bool down, unsigned int modifiers) {
        XEvent event{};
        event.xkey.type = down ? KeyPress : KeyRelease;
        event.xkey.display = display_;
        event.xkey.window = window_;
        event.xkey.time = time_ += 10; // the window library tells presses apart by their times
        event.xkey.state = modifiers;
        event.xkey.keycode = x_.keycode(display_, sym);
        event.xkey.same_screen = True;
        x_.send(display_, window_, False, down ? KeyPressMask : KeyReleaseMask, &event);
    }
    // A round trip to the server: the events sent are on their way, queued
    // for the window's next poll.
    void flush() { x_.sync(display_, False); }

    // Ctrl held, `sym` pressed and let go, Ctrl let go: a quick tap, all of it
    // before the window library next looks.
    void ctrl_tap(KeySym sym) {
        key(XK_Control_L, true, 0);
        key(sym, true, ControlMask);
        key(sym, false, ControlMask);
        key(XK_Control_L, false, ControlMask);
        flush();
    }

private:
    Xlib x_;
    Display* display_ = nullptr;
    Window window_ = 0;
    Time time_ = 1000;
};

// An Xvfb of the test's own: one screen of `width` by `height` at `dpi` dots
// per inch for the window library's content scale (dpi / 96). Gone with the object.
class PrivateDisplay {
public:
    PrivateDisplay(int width, int height, int dpi)
        : server_(program(), {"-displayfd", "1", "-screen", "0",
                              std::to_string(width) + "x" + std::to_string(height) + "x24", "-nolisten", "tcp", "-ac"}) {
        if (!server_.started() || !x_.ready() || !server_.wait_for_output("\n", 60)) return;
        name_ = ":" + server_.out.substr(0, server_.out.find('\n'));
        display_ = x_.open(name_.c_str());
        if (!display_) return;
        // What xrdb would set: the window library takes its content scale from it.
        const std::string resources = "Xft.dpi:\t" + std::to_string(dpi) + "\n";
        constexpr Atom resource_manager = 23; // XA_RESOURCE_MANAGER
        constexpr Atom string = 31;           // XA_STRING
        x_.change_property(display_, x_.root(display_), resource_manager, string, 8, PropModeReplace,
                           reinterpret_cast<const unsigned char*>(resources.data()),
                           static_cast<int>(resources.size()));
        x_.sync(display_, False);
    }
    ~PrivateDisplay() {
        if (display_) x_.close(display_);
    }
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;

    static std::string program() { return "/usr/bin/Xvfb"; }
    bool ready() const { return display_ != nullptr; }
    const std::string& name() const { return name_; }
    Display* display() const { return display_; }

    // The top-level window called `title`, or 0 while there is none.
    Window window(const char* title) {
        Window root_back = 0, parent = 0, found = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!x_.query_tree(display_, x_.root(display_), &root_back, &parent, &children, &count)) return 0;
        for (unsigned int i = 0; i < count && !found; ++i) {
            char* name = nullptr;
            if (x_.fetch_name(display_, children[i], &name) && name) {
                if (std::strcmp(name, title) == 0) found = children[i];
                x_.free(name);
            }
        }
        if (children) x_.free(children);
        return found;
    }

private:
    Xlib x_;
    vh::test::ChildProcess server_;
    std::string name_;
    Display* display_ = nullptr;
};

} // namespace vh::client::testing

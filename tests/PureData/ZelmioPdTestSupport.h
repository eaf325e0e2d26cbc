/// Test helpers of the Pd suites: a capture of Pd's console, a recording
/// kit external whose methods log every call they receive, and the folder of
/// the loaded foundation library.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "ZelmioKit.h"
#include "ZelmioPdThread.h"
#include "m_pd.h"
#include "g_canvas.h"
#include "s_stuff.h"

/// While alive, collects every line printed on Pd's console (and still
/// shows it on standard error). One capture at a time; any thread may print.
class ZelmioConsoleCapture {
public:
    ZelmioConsoleCapture() : mPrevious(STUFF->st_printhook) {
        sCurrent = this;
        STUFF->st_printhook = &ZelmioConsoleCapture::collect;
    }
    ~ZelmioConsoleCapture() {
        STUFF->st_printhook = mPrevious;
        sCurrent = nullptr;
    }
    ZelmioConsoleCapture(const ZelmioConsoleCapture&) = delete;
    ZelmioConsoleCapture& operator=(const ZelmioConsoleCapture&) = delete;

    /// The complete lines printed so far.
    std::vector<std::string> lines() const {
        std::scoped_lock lock(mMutex);
        std::vector<std::string> result;
        std::size_t start = 0;
        for (std::size_t end; (end = mText.find('\n', start)) != std::string::npos; start = end + 1)
            result.push_back(mText.substr(start, end - start));
        return result;
    }
    /// How many lines contain text.
    std::size_t count(std::string_view text) const {
        std::size_t n = 0;
        for (const std::string& line : lines())
            n += line.find(text) != std::string::npos;
        return n;
    }

private:
    static void collect(const char* text) {
        std::fputs(text, stderr);
        if (sCurrent != nullptr) {
            std::scoped_lock lock(sCurrent->mMutex);
            sCurrent->mText += text;
        }
    }
    inline static ZelmioConsoleCapture* sCurrent = nullptr;
    t_printhook mPrevious;
    mutable std::mutex mMutex;
    std::string mText;
};

/// Whether Pd's lock is held now, asked on Pd's thread: under Pd's normal
/// scheduler Pd's thread holds it while it loads the patch and runs
/// messages, in batch mode it does not. Pd's lock is not recursive, so a
/// trylock fails while any thread, this one included, holds it.
inline bool ZelmioPdLockIsHeld() {
    if (sys_trylock() != 0)
        return true;
    sys_unlock();
    return false;
}

/// On Pd's thread, holds Pd's lock for a scope as Pd's scheduler does while
/// it runs a message: taken only when the scheduler does not hold it already.
class ZelmioPdThreadLock {
public:
    ZelmioPdThreadLock() : mTaken(!ZelmioPdLockIsHeld()) {
        if (mTaken)
            sys_lock();
    }
    ~ZelmioPdThreadLock() {
        if (mTaken)
            sys_unlock();
    }
    ZelmioPdThreadLock(const ZelmioPdThreadLock&) = delete;
    ZelmioPdThreadLock& operator=(const ZelmioPdThreadLock&) = delete;

private:
    bool mTaken;
};

/// On Pd's thread, leaves Pd's lock free for a scope, as Pd's scheduler does
/// while it sleeps, so that another thread may take it.
class ZelmioPdLockReleased {
public:
    ZelmioPdLockReleased() : mWasHeld(ZelmioPdLockIsHeld()) {
        if (mWasHeld)
            sys_unlock();
    }
    ~ZelmioPdLockReleased() {
        if (mWasHeld)
            sys_lock();
    }
    ZelmioPdLockReleased(const ZelmioPdLockReleased&) = delete;
    ZelmioPdLockReleased& operator=(const ZelmioPdLockReleased&) = delete;

private:
    bool mWasHeld;
};

/// One call a recorder received.
struct ZelmioRecordedCall {
    std::string method;
    std::string selector;
    std::vector<t_atom> atoms;
    bool onPdThread = true;
    bool pdLockHeld = false; ///< only measured off Pd's thread
};

/// A kit external with the methods "return_value", "return_address",
/// "return_signal" and "return_input_going_down" (each taking a selector and
/// any atoms), "notice" (taking one symbol) and the symbol attribute "label"
/// (the text "recorder").
struct ZelmioRecorder {
    t_eobj object;
    std::mutex* mutex;
    std::vector<ZelmioRecordedCall>* calls;

    /// A new recorder; release it with destroy().
    static ZelmioRecorder* create() {
        auto* recorder = static_cast<ZelmioRecorder*>(eobj_new(kitClass()));
        if (recorder != nullptr) { // Pd runs no constructors
            recorder->mutex = new std::mutex;
            recorder->calls = new std::vector<ZelmioRecordedCall>;
        }
        return recorder;
    }
    /// Frees the recorder the way Pd frees an object: its free routine first.
    void destroy() { pd_free(&object.o_obj.ob_pd); }

    std::vector<ZelmioRecordedCall> received() const {
        std::scoped_lock lock(*mutex);
        return *calls;
    }

private:
    static constexpr const char* kMethodNames[] = {"return_value", "return_address",
                                                   "return_signal", "return_input_going_down"};
    using Method = void (*)(ZelmioRecorder*, t_symbol*, int, t_atom*);

    static t_eclass* kitClass() {
        static t_eclass* sClass = [] {
            t_eclass* c = eclass_new("zelmio_test_recorder", &newRoutine,
                                     reinterpret_cast<t_method>(&freeRoutine),
                                     sizeof(ZelmioRecorder), CLASS_NOINLET, A_NULL);
            const Method methods[] = {&record<0>, &record<1>, &record<2>, &record<3>};
            for (int i = 0; i < 4; ++i)
                class_addmethod(c->c_class, reinterpret_cast<t_method>(methods[i]),
                                gensym(kMethodNames[i]), A_GIMME, A_NULL);
            class_addmethod(c->c_class, reinterpret_cast<t_method>(&notice), gensym("notice"),
                            A_SYMBOL, A_NULL);
            eclass_addattr_getter(c, gensym("label"), [](void*, long* argc, t_atom** argv) {
                *argv = static_cast<t_atom*>(std::malloc(sizeof(t_atom)));
                SETSYMBOL(*argv, gensym("recorder"));
                *argc = 1;
            });
            return c;
        }();
        return sClass;
    }
    static void* newRoutine() { return create(); }
    static void freeRoutine(ZelmioRecorder* recorder) {
        delete recorder->calls;
        delete recorder->mutex;
        eobj_free(recorder);
    }
    /// A method called as (object, symbol).
    static void notice(ZelmioRecorder* self, t_symbol* s) {
        ZelmioRecordedCall call;
        call.method = "notice";
        call.selector = s ? s->s_name : "(null)";
        std::scoped_lock lock(*self->mutex);
        self->calls->push_back(call);
    }
    template <int kIndex>
    static void record(ZelmioRecorder* self, t_symbol* s, int argc, t_atom* argv) {
        ZelmioRecordedCall call;
        call.method = kMethodNames[kIndex];
        call.selector = s ? s->s_name : "(null)";
        call.atoms.assign(argv, argv + argc);
        call.onPdThread = zelmio_is_pd_thread();
        if (!call.onPdThread) {
            // Pd's lock is not recursive: a trylock fails while any thread,
            // this one included, holds it.
            const int tried = sys_trylock();
            call.pdLockHeld = tried != 0;
            if (tried == 0)
                sys_unlock();
        }
        std::scoped_lock lock(*self->mutex);
        self->calls->push_back(call);
    }
};

/// The text of an atom: a symbol's name, a float in "%g".
inline std::string ZelmioAtomText(const t_atom& atom) {
    if (atom.a_type == A_SYMBOL)
        return atom.a_w.w_symbol->s_name;
    if (atom.a_type == A_FLOAT) {
        char text[64];
        std::snprintf(text, sizeof text, "%g", static_cast<double>(atom.a_w.w_float));
        return text;
    }
    return "?";
}

/// The atoms' texts joined by one blank.
inline std::string ZelmioAtomsText(const t_atom* atoms, long count) {
    std::string text;
    for (long i = 0; i < count; ++i)
        text += (i ? " " : "") + ZelmioAtomText(atoms[i]);
    return text;
}

/// Opens the patch file name of folder with Pd's own "open" message, once (a
/// patch open already is answered as it is), and answers its canvas; null
/// when Pd could not open it. Pd's thread.
inline t_glist* ZelmioOpenPatch(const std::string& folder, const char* name) {
    t_symbol* const bound = gensym(("pd-" + std::string(name)).c_str());
    if (bound->s_thing == nullptr) {
        t_atom arguments[2];
        SETSYMBOL(&arguments[0], gensym(name));
        SETSYMBOL(&arguments[1], gensym(folder.c_str()));
        pd_typedmess(gensym("pd")->s_thing, gensym("open"), 2, arguments);
    }
    return reinterpret_cast<t_glist*>(pd_findbyclass(bound, canvas_class));
}

/// The canvases canvas holds (subpatches, abstraction instances), in order.
inline std::vector<t_glist*> ZelmioCanvasesIn(t_glist* canvas) {
    std::vector<t_glist*> result;
    for (t_gobj* object = canvas->gl_list; object != nullptr; object = object->g_next)
        if (pd_class(&object->g_pd) == canvas_class)
            result.push_back(reinterpret_cast<t_glist*>(object));
    return result;
}

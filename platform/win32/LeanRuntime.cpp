// The C++ run-time pieces that qmoor.exe provides itself.
//
// The program throws no exceptions and is built without them. The standard library still
// reports a failed allocation or a length beyond its limits by calling its throw helpers, and
// the library's own helpers would bring in the exception run-time, the unwinder and their
// strings, three quarters of the program file. These replacements end the program at once
// with a message instead: nothing in the program could have caught the exception anyway.
//
// The process's entry point is here too (see QmStart below).
#include "platform/win32/WinApi.h"

#include "platform/win32/SystemLibrary.h"

#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

[[noreturn]] void OutOfMemory() {
    qm::EndProgram("not enough memory");
}

[[noreturn]] void LibraryFault() {
    qm::EndProgram("an internal limit was exceeded");
}

void* Allocate(std::size_t size) {
    void* p = std::malloc(size ? size : 1);
    if (p == nullptr)
        OutOfMemory();
    return p;
}

} // namespace

// Each array form is the plain form's function under a second name (the plain form's mangled
// name is the alias's target), so that it costs no code of its own.
void* operator new(std::size_t size) {
    return Allocate(size);
}
void* operator new[](std::size_t size) __attribute__((alias("_Znwy")));
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
    __attribute__((alias("_ZnwyRKSt9nothrow_t")));
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept __attribute__((alias("_ZdlPv")));
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept __attribute__((alias("_ZdlPvy")));
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
    __attribute__((alias("_ZdlPvRKSt9nothrow_t")));

// Every helper of the library's set, so that its own object file is never linked in beside
// these.
namespace std {
void __throw_bad_alloc() {
    OutOfMemory();
}
void __throw_bad_array_new_length() {
    OutOfMemory();
}
void __throw_bad_exception() {
    LibraryFault();
}
void __throw_bad_cast() {
    LibraryFault();
}
void __throw_bad_typeid() {
    LibraryFault();
}
void __throw_logic_error(const char*) {
    LibraryFault();
}
void __throw_domain_error(const char*) {
    LibraryFault();
}
void __throw_invalid_argument(const char*) {
    LibraryFault();
}
void __throw_length_error(const char*) {
    LibraryFault();
}
void __throw_out_of_range(const char*) {
    LibraryFault();
}
void __throw_out_of_range_fmt(const char*, ...) {
    LibraryFault();
}
void __throw_runtime_error(const char*) {
    LibraryFault();
}
void __throw_range_error(const char*) {
    LibraryFault();
}
void __throw_overflow_error(const char*) {
    LibraryFault();
}
void __throw_underflow_error(const char*) {
    LibraryFault();
}
void __throw_system_error(int) {
    LibraryFault();
}
void __throw_future_error(int) {
    LibraryFault();
}
void __throw_bad_function_call() {
    LibraryFault();
}
} // namespace std

// The C library's few memory and text functions that the program calls (the standard library's
// strings do), here rather than imported from msvcrt: each import costs more of the file than
// its loop here, and the program's texts are short. They are leaves (no stack, no unwind
// entry); the optimiser is kept from making their loops into calls of themselves.
#define QM_PLAIN_LOOP __attribute__((optimize("no-tree-loop-distribute-patterns")))

extern "C" QM_PLAIN_LOOP std::size_t __cdecl strlen(const char* text) {
    const char* end = text;
    while (*end != '\0') {
        ++end;
    }
    return static_cast<std::size_t>(end - text);
}

extern "C" QM_PLAIN_LOOP std::size_t __cdecl wcslen(const wchar_t* text) {
    const wchar_t* end = text;
    while (*end != L'\0') {
        ++end;
    }
    return static_cast<std::size_t>(end - text);
}

extern "C" QM_PLAIN_LOOP void* __cdecl memchr(const void* data, int value, std::size_t size) {
    for (auto* p = static_cast<const unsigned char*>(data); size != 0; --size, ++p) {
        if (*p == static_cast<unsigned char>(value)) {
            return const_cast<unsigned char*>(p);
        }
    }
    return nullptr;
}

extern "C" QM_PLAIN_LOOP int __cdecl memcmp(const void* a, const void* b, std::size_t size) {
    auto* x = static_cast<const unsigned char*>(a);
    auto* y = static_cast<const unsigned char*>(b);
    for (; size != 0; --size, ++x, ++y) {
        if (*x != *y) {
            return *x - *y;
        }
    }
    return 0;
}

// Forwards, or backwards when the target starts inside the source.
extern "C" QM_PLAIN_LOOP void* __cdecl memmove(void* to, const void* from, std::size_t size) {
    auto* d = static_cast<unsigned char*>(to);
    auto* s = static_cast<const unsigned char*>(from);
    if (d <= s || d >= s + size) {
        for (std::size_t i = 0; i < size; ++i) {
            d[i] = s[i];
        }
    } else {
        while (size != 0) {
            --size;
            d[size] = s[size];
        }
    }
    return to;
}

// The process starts here (the linker's entry point, platform/win32/CMakeLists.txt), not in the
// MinGW start-up code. That code prepares what a C program may ask of its run-time library:
// argv and the environment as arrays, stdio modes, a floating-point state, math-error reports
// on stderr, signal() emulation of crashes, a relocator for data imported from DLLs, TLS
// callbacks for threads of the run-time's own. qmoor.exe uses none of them (it reads its
// command line with CommandLineToArgvW and imports no data), and they were a tenth of the
// program file. What it needs is kept: msvcrt is told that this is a GUI program, so that its
// own fatal errors show a message box; the static objects are constructed (and destroyed on
// exit) without libgcc's __main and its data section; wWinMain gets the arguments Windows defines
// for it; its result is the exit code.
extern "C" void __cdecl __set_app_type(int type);
// The linker's lists of the static constructors and destructors (.ctors, .dtors): -1, the
// functions, a null pointer.
extern "C" void (*__CTOR_LIST__[])();
extern "C" void (*__DTOR_LIST__[])();

namespace {

// The program's exit list. msvcrt's (_onexit, run by exit) would cost two imports, and the
// program does nothing else on the way out that exit would do for it: it writes to no stdio
// stream. What registers is each static object with a destructor, once, a handful in all; the
// list has room for many more.
using ExitFunction = void(__cdecl*)();
ExitFunction g_exitList[32];
unsigned g_exitCount = 0;

} // namespace

// Part of the start-up code in MinGW, so it is defined here: registers a function that Exit
// runs, 0 when registered.
extern "C" int __cdecl atexit(ExitFunction function) {
    if (g_exitCount == sizeof g_exitList / sizeof g_exitList[0]) {
        return -1;
    }
    g_exitList[g_exitCount++] = function;
    return 0;
}

namespace {

// What std::exit does for the program: the static destructors, then the exit list's functions,
// last registered first (one that registers another while the list is run has it run too), then
// the end of the process. The linker's two lists are run as libgcc runs them: the constructors
// last to first, the destructors first to last at exit, before the functions that the
// constructors registered.
[[noreturn]] void Exit(int code) {
    for (auto* f = __DTOR_LIST__ + 1; *f != nullptr; ++f) {
        (*f)();
    }
    while (g_exitCount > 0) {
        g_exitList[--g_exitCount]();
    }
    ExitProcess(static_cast<UINT>(code));
}

void RunStaticConstructors() {
    std::size_t count = 0;
    while (__CTOR_LIST__[count + 1] != nullptr) {
        ++count;
    }
    for (; count > 0; --count) {
        __CTOR_LIST__[count]();
    }
}

// The command line without the program's name, as wWinMain receives it: the name ends at the
// first blank outside quotes, and the blanks after it are skipped too.
PWSTR CommandTail(PWSTR line) {
    bool quoted = false;
    for (; *line != L'\0' && (quoted || (*line != L' ' && *line != L'\t')); ++line) {
        if (*line == L'"') {
            quoted = !quoted;
        }
    }
    while (*line == L' ' || *line == L'\t') {
        ++line;
    }
    return line;
}

} // namespace

extern "C" [[noreturn]] __attribute__((used)) void QmStart() {
    // Before any static constructor or library can load a DLL by name.
    qm::RestrictDllSearch();
    __set_app_type(2); // _GUI_APP
    RunStaticConstructors();
    // The show command is SW_SHOWDEFAULT, which stands for the one in the start-up information
    // that the program's starter gave: a window shown with it is shown as that one says.
    Exit(wWinMain(GetModuleHandleW(nullptr), nullptr, CommandTail(GetCommandLineW()),
                  SW_SHOWDEFAULT));
}

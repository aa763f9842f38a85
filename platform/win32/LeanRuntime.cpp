// The C++ run-time pieces that qmoor.exe provides itself.
//
// The program throws no exceptions and is built without them. The standard library still
// reports a failed allocation or a length beyond its limits by calling its throw helpers, and
// the library's own helpers would bring in the exception run-time, the unwinder and their
// strings, three quarters of the program file. These replacements end the program at once
// with a message instead: nothing in the program could have caught the exception anyway.
#include "platform/win32/WinApi.h"

#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

[[noreturn]] void Fail(const wchar_t* what) {
    // Shows the message and ends the process; it needs no memory of the program's heap.
    FatalAppExitW(0, what);
    ExitProcess(3);
}

[[noreturn]] void OutOfMemory() {
    Fail(L"Quillmoor: not enough memory; the program has to end.");
}

[[noreturn]] void LibraryFault() {
    Fail(L"Quillmoor: an internal limit was exceeded; the program has to end.");
}

void* Allocate(std::size_t size) {
    void* p = std::malloc(size ? size : 1);
    if (p == nullptr)
        OutOfMemory();
    return p;
}

} // namespace

void* operator new(std::size_t size) {
    return Allocate(size);
}
void* operator new[](std::size_t size) {
    return Allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return std::malloc(size ? size : 1);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}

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

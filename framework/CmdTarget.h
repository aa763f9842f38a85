// Run-time class records, command targets and message maps.
//
// A class lists the messages and commands it handles in one constant table of entries, each
// made from a pointer to its handler member, so the whole binding of a class is visible in one
// place and dispatch is an ordinary table walk: no macros.
#pragma once

#include "framework/Types.h"

#include <cstdint>
#include <type_traits>

class CObject;

struct CRuntimeClass {
    const char* m_lpszClassName;
    CObject* (*m_pfnCreateObject)(); // null when the class cannot be created by name
    const CRuntimeClass* m_pBaseClass;

    CObject* CreateObject() const { return m_pfnCreateObject ? m_pfnCreateObject() : nullptr; }
    bool IsDerivedFrom(const CRuntimeClass* base) const;
};

class CObject {
  public:
    virtual ~CObject() = default;
    // Only classes that the framework creates by name (the template's document, frame and view)
    // or casts to with DownCast have a record of their own; any other answers with its
    // nearest base's.
    virtual const CRuntimeClass* GetRuntimeClass() const;
    static const CRuntimeClass classCObject;
};

// The record of a class that the framework creates by name; `Create` is left null for classes
// that are not creatable.
template <class T> CObject* CreateObjectOf() {
    return new T;
}
#define RUNTIME_CLASS(T) (&T::class##T)

// A checked downcast by the classes' own records, so the program needs no C++ run-time type
// information: null unless `object` is of the class `record` (T's own) or derives from it.
template <class T> T* DownCast(CObject* object, const CRuntimeClass* record) {
    return object && object->GetRuntimeClass()->IsDerivedFrom(record) ? static_cast<T*>(object)
                                                                      : nullptr;
}

class CCmdTarget;
struct CREATESTRUCT;

namespace afx {
// A handler's caller for each kind of entry. A message's gives the message's result; a
// command's gives none (a target that has the command has handled it), so that one calling a
// handler of the same parameters is a jump to it, with no frame or unwind entry of its own.
using MessageThunk = LRESULT (*)(CCmdTarget& target, WPARAM w, LPARAM l);
using CommandThunk = void (*)(CCmdTarget& target, UINT id);
// WM_CREATE's handler, int(CREATESTRUCT*), is called by one of its own parameters.
using CreateThunk = int (*)(CCmdTarget& target, CREATESTRUCT* cs);
// The `code` of a message's entry whose thunk is a CreateThunk (other messages' entries have 0).
constexpr std::uint16_t kCreateThunk = 1;
} // namespace afx

// One entry of a message map. For WM_COMMAND entries `code` is the notification code (0 for
// menu commands and button clicks) and [idFirst, idLast] the command or control range. Each
// field holds 16 bits, which is all that Windows gives them: a window message is below 0x10000
// (0xC000 to 0xFFFF are the registered ones, which no constant table names), and WM_COMMAND
// carries its code and id in the two halves of wParam's low 32 bits. Half a table's bytes.
struct MsgMapEntry {
    std::uint16_t message;
    std::uint16_t code;
    std::uint16_t idFirst;
    std::uint16_t idLast;
    // The one that the entry's kind calls: `command` for WM_COMMAND's entries, `create` for a
    // message's whose code is kCreateThunk, else `message`.
    union Thunk {
        constexpr Thunk(afx::MessageThunk thunk) : message(thunk) {}
        constexpr Thunk(afx::CommandThunk thunk) : command(thunk) {}
        constexpr Thunk(afx::CreateThunk thunk) : create(thunk) {}
        afx::MessageThunk message;
        afx::CommandThunk command;
        afx::CreateThunk create;
    } thunk;
};

struct MessageMap {
    const MessageMap* base;
    const MsgMapEntry* entries;
    int count;
};

namespace afx {
// Calls a message's handler member whatever its form: void(), R() for a result or
// LRESULT(WPARAM, LPARAM).
template <class C, class R, class... A> C ClassOf(R (C::*)(A...));
template <auto Pmf> LRESULT CallForMessage(CCmdTarget& target, WPARAM w, LPARAM l) {
    using C = decltype(ClassOf(Pmf));
    C& self = static_cast<C&>(target);
    if constexpr (std::is_invocable_v<decltype(Pmf), C&>) {
        (void)w, (void)l;
        if constexpr (std::is_void_v<std::invoke_result_t<decltype(Pmf), C&>>) {
            (self.*Pmf)();
            return 0;
        } else {
            return static_cast<LRESULT>((self.*Pmf)());
        }
    } else {
        return static_cast<LRESULT>((self.*Pmf)(w, l));
    }
}
template <auto Pmf> int CallForCreate(CCmdTarget& target, CREATESTRUCT* cs) {
    using C = decltype(ClassOf(Pmf));
    return (static_cast<C&>(target).*Pmf)(cs);
}
// Calls a command's handler member: void() or void(UINT id); a result it gives is dropped.
template <auto Pmf> void CallForCommand(CCmdTarget& target, UINT id) {
    using C = decltype(ClassOf(Pmf));
    C& self = static_cast<C&>(target);
    if constexpr (std::is_invocable_v<decltype(Pmf), C&>) {
        (void)id;
        (self.*Pmf)();
    } else {
        (self.*Pmf)(id);
    }
}
} // namespace afx

// Entry builders for the tables.
namespace afx {
constexpr std::uint16_t Word(UINT value) {
    return static_cast<std::uint16_t>(value);
}
} // namespace afx
// A handler of the form int(CREATESTRUCT*) is WM_CREATE's.
template <auto Pmf> constexpr MsgMapEntry MapMessage(UINT message) {
    using C = decltype(afx::ClassOf(Pmf));
    if constexpr (std::is_invocable_v<decltype(Pmf), C&, CREATESTRUCT*>) {
        return {afx::Word(message), afx::kCreateThunk, 0, 0, &afx::CallForCreate<Pmf>};
    } else {
        return {afx::Word(message), 0, 0, 0, &afx::CallForMessage<Pmf>};
    }
}
template <auto Pmf> constexpr MsgMapEntry MapCommand(UINT id) {
    return {WM_COMMAND, 0, afx::Word(id), afx::Word(id), &afx::CallForCommand<Pmf>};
}
template <auto Pmf> constexpr MsgMapEntry MapCommandRange(UINT first, UINT last) {
    return {WM_COMMAND, 0, afx::Word(first), afx::Word(last), &afx::CallForCommand<Pmf>};
}
template <auto Pmf> constexpr MsgMapEntry MapNotify(UINT code, UINT id) {
    return {WM_COMMAND, afx::Word(code), afx::Word(id), afx::Word(id), &afx::CallForCommand<Pmf>};
}

// A class defines `static const MsgMapEntry messageEntries[]` (inside the class's scope, so the
// table may name protected handlers) and its map from it. A class that handles nothing itself
// (CWnd, CView) has no map of its own: its base's stands for it.
template <int N>
constexpr MessageMap MakeMessageMap(const MessageMap* base, const MsgMapEntry (&entries)[N]) {
    return {base, entries, N};
}

class CCmdTarget : public CObject {
  public:
    // Handles the command (or control notification) when this target's map has it.
    virtual BOOL OnCmdMsg(UINT id, UINT code);
    virtual const MessageMap* GetMessageMap() const;
    static const MessageMap messageMap;

  protected:
    // Finds the first entry for a message (or command) along the map chain.
    const MsgMapEntry* FindEntry(UINT message, UINT code, UINT id) const;
};

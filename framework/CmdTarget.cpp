#include "framework/CmdTarget.h"

const CRuntimeClass CObject::classCObject = {"CObject", nullptr, nullptr};

const CRuntimeClass* CObject::GetRuntimeClass() const {
    return &classCObject;
}

bool CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const {
    for (const CRuntimeClass* c = this; c; c = c->m_pBaseClass) {
        // Records are compared by address, not by class name.
        if (c == base)
            return true;
    }
    return false;
}

const MessageMap CCmdTarget::messageMap = {nullptr, nullptr, 0};

const MessageMap* CCmdTarget::GetMessageMap() const {
    return &messageMap;
}

const MsgMapEntry* CCmdTarget::FindEntry(UINT message, UINT code, UINT id) const {
    for (const MessageMap* map = GetMessageMap(); map; map = map->base) {
        for (int i = 0; i < map->count; ++i) {
            const MsgMapEntry& e = map->entries[i];
            if (e.message != message)
                continue;
            // Code and id range matter for commands alone; other messages match by number.
            if (message != WM_COMMAND)
                return &e;
            if (e.code == code && id >= e.idFirst && id <= e.idLast)
                return &e;
        }
    }
    return nullptr;
}

BOOL CCmdTarget::OnCmdMsg(UINT id, UINT code) {
    const MsgMapEntry* e = FindEntry(WM_COMMAND, code, id);
    if (!e)
        return FALSE;
    e->thunk.command(*this, id);
    return TRUE;
}

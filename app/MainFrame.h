// The main frame: created hidden, never shown; it exists so the view has a home.
#pragma once

#include "framework/Afx.h"

class CMainFrame : public CFrameWnd {
  public:
    ~CMainFrame() override = default;
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    LRESULT WindowProc(UINT message, WPARAM w, LPARAM l) override;

    static const CRuntimeClass classCMainFrame;
    const CRuntimeClass* GetRuntimeClass() const override { return &classCMainFrame; }

  private:
    UINT m_taskbarCreated = 0;
    UINT m_comeForward = 0; // a later start's request (kComeForwardMessage)
};

// The About box: product, version, legal notice and where to report faults.
#pragma once

#include "framework/Afx.h"

class CAboutDlg : public CDialog {
  public:
    CAboutDlg();
    ~CAboutDlg() override = default;

    const MessageMap* GetMessageMap() const override;
    static const MessageMap messageMap;
    static const MsgMapEntry messageEntries[];

  protected:
    BOOL OnInitDialog() override;
    // The box has moved to a monitor of another DPI: its icon follows.
    LRESULT OnDpiChanged(WPARAM w, LPARAM l);

  private:
    // Puts the program's icon, at the large-icon size of the box's DPI, into its icon control.
    void ShowIconForDpi();
};

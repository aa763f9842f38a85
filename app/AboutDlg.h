// The About box: product, version, legal notice and where to report faults.
#pragma once

#include "framework/Afx.h"

class CAboutDlg : public CDialog {
  public:
    CAboutDlg();
    ~CAboutDlg() override = default;

  protected:
    void DoDataExchange(CDataExchange* pDX) override;
};

// The option page of the settings sheet: whether the sheet opens at every start, and the
// About and exit buttons, which the framework routes on as the tray's own commands.
#pragma once

#include "framework/Afx.h"

// The stored option: nonzero opens the settings sheet at every start.
inline constexpr char kAutoPropertyRunEntry[] = "AutoPropertyRun";

class CPLOption : public CPropertyPage {
  public:
    // Reads the stored option, so an object without a window also serves as its reader.
    CPLOption();
    ~CPLOption() override = default;

    BOOL m_bAutoPropertyRun = FALSE;
    // FALSE when the store could not be read: the box then shows the default, not the user's
    // choice, and OK writes it only when the user changed it.
    BOOL m_bOptionRead = TRUE;
    BOOL m_bLoadedValue = FALSE;

    void LoadOption();
    void SaveOption();

  protected:
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;
};

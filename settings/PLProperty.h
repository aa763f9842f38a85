// The settings sheet: the menu, option and extra pages, OK and Cancel, no Apply button.
#pragma once

#include "framework/Afx.h"
#include "settings/PLExtra.h"
#include "settings/PLMenu.h"
#include "settings/PLOption.h"

class CPLProperty : public CPropertySheet {
  public:
    explicit CPLProperty(CWnd* parent = nullptr);
    ~CPLProperty() override = default;

    // After an OK, the table the caller takes over.
    CPLMenu m_menuPage;
    CPLOption m_optionPage;
    CPLExtra m_extraPage;
};

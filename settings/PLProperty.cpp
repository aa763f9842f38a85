#include "settings/PLProperty.h"

#include "res/resource.h"

const CRuntimeClass CPLProperty::classCPLProperty = {"CPLProperty", nullptr,
                                                     &CPropertySheet::classCPropertySheet};

CPLProperty::CPLProperty(CWnd* parent) : CPropertySheet(IDS_PROPERTY_CAPTION, parent, 0) {
    m_psh.dwFlags |= PSH_NOAPPLYNOW;
    AddPage(&m_menuPage);
    AddPage(&m_optionPage);
}

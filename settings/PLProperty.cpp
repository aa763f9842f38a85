#include "settings/PLProperty.h"

#include "res/resource.h"

CPLProperty::CPLProperty(CWnd* parent) : CPropertySheet(IDS_PROPERTY_CAPTION, parent, 0) {
    m_psh.dwFlags |= PSH_NOAPPLYNOW | PSH_USEICONID;
    // The program shows no window of its own but this one: the sheet has a taskbar button and
    // a place in the task switcher, with the program's icon, so that it is found again behind
    // other windows.
    m_psh.pszIcon = IDR_MAINFRAME;
    m_dwExStyle = WS_EX_APPWINDOW;
    AddPage(&m_menuPage);
    AddPage(&m_optionPage);
    AddPage(&m_extraPage);
}

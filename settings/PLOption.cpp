#include "settings/PLOption.h"

#include "settings/Autostart.h"
#include "res/resource.h"

namespace {
constexpr char kOptionEntry[] = "AutoPropertyRun";
}

CPLOption::CPLOption() : CPropertyPage(IDD_OPTION_PAGE) {
    m_bAutoPropertyRun = FALSE;
    LoadOption();
}

void CPLOption::LoadOption() {
    CProfileSection profile(*AfxGetApp(), "", FALSE);
    m_bOptionRead = profile.ReadFailed() ? FALSE : TRUE;
    m_bAutoPropertyRun = static_cast<BOOL>(profile.GetInt(kOptionEntry, 0));
    m_bLoadedValue = m_bAutoPropertyRun;
    // A store that could not be read holds a choice unknown here: the start writes nothing.
    m_bAutostart = m_bOptionRead && AutostartChosen(profile) ? TRUE : FALSE;
}

void CPLOption::SaveOption() {
    if (!m_bOptionRead && m_bAutoPropertyRun == m_bLoadedValue)
        return; // what the store holds is unknown, and the user left the box alone
    // Data exchange leaves 0 or 1 here, so that is all the page ever stores.
    AfxGetApp()->WriteProfileInt("", kOptionEntry, m_bAutoPropertyRun);
}

void CPLOption::DoDataExchange(CDataExchange* pDX) {
    CPropertyPage::DoDataExchange(pDX);
    DDX_Check(pDX, IDC_AUTO_PROPERTY, m_bAutoPropertyRun);
}

void CPLOption::OnOK() {
    SaveOption();
    CPropertyPage::OnOK();
}

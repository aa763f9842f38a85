#include "settings/PLOption.h"

#include "res/resource.h"

CPLOption::CPLOption() : CPropertyPage(IDD_OPTION_PAGE) {
    m_bAutoPropertyRun = FALSE;
    LoadOption();
}

void CPLOption::LoadOption() {
    CProfileSection profile(*AfxGetApp(), "", FALSE);
    m_bOptionRead = profile.ReadFailed() ? FALSE : TRUE;
    m_bAutoPropertyRun = static_cast<BOOL>(profile.GetInt(kAutoPropertyRunEntry, 0));
    m_bLoadedValue = m_bAutoPropertyRun;
}

void CPLOption::SaveOption() {
    if (!m_bOptionRead && m_bAutoPropertyRun == m_bLoadedValue)
        return; // what the store holds is unknown, and the user left the box alone
    // Data exchange leaves 0 or 1 here, so that is all the page ever stores.
    AfxGetApp()->WriteProfileInt("", kAutoPropertyRunEntry, m_bAutoPropertyRun);
}

void CPLOption::DoDataExchange(CDataExchange* pDX) {
    CPropertyPage::DoDataExchange(pDX);
    DDX_Check(pDX, IDC_AUTO_PROPERTY, m_bAutoPropertyRun);
}

void CPLOption::OnOK() {
    SaveOption();
    CPropertyPage::OnOK();
}

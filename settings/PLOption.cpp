#include "settings/PLOption.h"

#include "res/resource.h"

const CRuntimeClass CPLOption::classCPLOption = {"CPLOption", &CreateObjectOf<CPLOption>,
                                                 &CPropertyPage::classCPropertyPage};

namespace {
constexpr char kOptionEntry[] = "AutoPropertyRun";
}

CPLOption::CPLOption() : CPropertyPage(IDD_OPTION_PAGE) {
    m_bAutoPropertyRun = FALSE;
    LoadOption();
}

void CPLOption::LoadOption() {
    m_bAutoPropertyRun = static_cast<BOOL>(AfxGetApp()->GetProfileInt("", kOptionEntry, 0));
}

void CPLOption::SaveOption() {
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

// The document: empty. The single-document machinery needs one; the program stores nothing in it.
#pragma once

#include "framework/Afx.h"

class CPinlatch20Doc : public CDocument {
  public:
    static const CRuntimeClass classCPinlatch20Doc;
    const CRuntimeClass* GetRuntimeClass() const override { return &classCPinlatch20Doc; }
};

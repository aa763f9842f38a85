// Everything the program's own code uses of the framework.
#pragma once

#include "framework/Api.h"
#include "framework/CString.h"
#include "framework/CmdTarget.h"
#include "framework/Dialog.h"
#include "framework/Types.h"
#include "framework/WinApp.h"
#include "framework/Wnd.h"

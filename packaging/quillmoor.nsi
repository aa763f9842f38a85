; Quillmoor's Windows installer. Built by `./dev package`, which passes
;   /DVERSION=2.1  /DEXE=<qmoor.exe>  /DPICTURES=<folder>  /DOUTFILE=<Quillmoor-Setup.exe>
; PICTURES holds header.bmp and wizard.bmp, which `icongen --installer` draws from the icon.
;
; Per machine: the program goes into a folder below Program Files, the shortcut into the
; all-users Start menu, and the autostart value under HKLM, so the program starts at every
; user's log-on. Only a folder there is accepted: ordinary users cannot change its files, and
; every user's log-on, the all-users shortcut and the uninstaller run them, some of them with
; an administrator's rights. (Elsewhere the portable zip does; the program then starts at log-on
; for the users who started it, through their own Run key.)
;
; Exit codes: 0 when all is done; 2 when the installer refused the folder or gave up, and when
; the uninstaller gave up or left anything of the installation behind.
;
; Uninstaller options (besides NSIS's own /S):
;   /REMOVELIST   also remove the user's entry list (HKCU\Software\Velkor\Quillmoor) without
;                 asking; a silent uninstall keeps the list unless this is given.

Unicode true
; Debian's Wine runs 64-bit programs only, and qmoor.exe is one too.
Target amd64-unicode
RequestExecutionLevel admin
ManifestDPIAware true
SetCompressor /SOLID lzma

!ifndef VERSION | EXE | PICTURES | OUTFILE
  !error "build with ./dev package"
!endif

!define PRODUCT "Quillmoor"
!define PUBLISHER "Velkor"
!define EXE_NAME "qmoor.exe"
!define UNINSTALLER "Uninstall.exe"
!define FRAME_CLASS "QuillmoorFrame"
!define ID_APP_EXIT 57665
!define RUN_KEY "SOFTWARE\Microsoft\Windows\CurrentVersion\Run"
!define UNINSTALL_KEY "SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!define PROFILE_KEY "Software\${PUBLISHER}\${PRODUCT}"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION}.0.0"
VIAddVersionKey /LANG=0 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=0 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=0 "FileDescription" "${PRODUCT} Setup"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "LegalCopyright" "Copyright (C) 1998 ${PUBLISHER}"

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"

; The program's own icon (every size, up to 256 pixels) and pictures drawn from it.
!define MUI_ICON "../res/mainframe.ico"
!define MUI_UNICON "../res/mainframe.ico"
!define MUI_HEADERIMAGE
!define MUI_HEADERIMAGE_RIGHT
!define MUI_HEADERIMAGE_BITMAP "${PICTURES}/header.bmp"
!define MUI_HEADERIMAGE_UNBITMAP "${PICTURES}/header.bmp"
!define MUI_WELCOMEFINISHPAGE_BITMAP "${PICTURES}/wizard.bmp"
!define MUI_UNWELCOMEFINISHPAGE_BITMAP "${PICTURES}/wizard.bmp"
!define MUI_ABORTWARNING
!define MUI_ABORTWARNING_TEXT "$(AbortWarning)"

!define MUI_WELCOMEPAGE_TITLE "$(WelcomeTitle)"
!define MUI_WELCOMEPAGE_TEXT "$(WelcomeText)"
!insertmacro MUI_PAGE_WELCOME
!define MUI_DIRECTORYPAGE_TEXT_TOP "$(DirectoryText)"
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE LeaveDirectory
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_TITLE "$(FinishTitle)"
!define MUI_FINISHPAGE_TEXT "$(FinishText)"
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "$(FinishRun)"
!define MUI_FINISHPAGE_RUN_FUNCTION StartUnelevated
!insertmacro MUI_PAGE_FINISH

!define MUI_UNCONFIRMPAGE_TEXT_TOP "$(UninstallText)"
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

; The first language is the fallback where the user's is neither.
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "Japanese"

; Texts of the pages, in place of the stock ones.
LangString WelcomeTitle ${LANG_ENGLISH} "Welcome to Quillmoor ${VERSION}"
LangString WelcomeTitle ${LANG_JAPANESE} "Quillmoor ${VERSION} のセットアップへようこそ"
LangString WelcomeText ${LANG_ENGLISH} \
  "Quillmoor starts your programs from its icon in the notification area: click the icon and choose a program from the menu.$\r$\n$\r$\nSetup installs Quillmoor for all users of this computer. If Quillmoor is running, Setup closes it first; your list of programs is kept.$\r$\n$\r$\nClick Next to continue."
LangString WelcomeText ${LANG_JAPANESE} \
  "Quillmoor は、通知領域のアイコンからプログラムを起動するランチャーです。アイコンをクリックして、メニューからプログラムを選びます。$\r$\n$\r$\nこのコンピューターのすべてのユーザー用に Quillmoor をインストールします。Quillmoor が起動している場合は、先に終了します。登録したプログラムの一覧はそのまま残ります。$\r$\n$\r$\n続けるには [次へ] をクリックしてください。"
LangString DirectoryText ${LANG_ENGLISH} \
  "Setup will install Quillmoor in the folder below. To install it in a different folder, click Browse and select another folder. Click Install to start the installation."
LangString DirectoryText ${LANG_JAPANESE} \
  "Quillmoor を次のフォルダにインストールします。別のフォルダにインストールするには、[参照] をクリックしてフォルダを選んでください。[インストール] をクリックすると、インストールを開始します。"
LangString FinishTitle ${LANG_ENGLISH} "Quillmoor is installed"
LangString FinishTitle ${LANG_JAPANESE} "Quillmoor のインストールが完了しました"
LangString FinishText ${LANG_ENGLISH} \
  "Quillmoor has been installed on this computer and will start each time you sign in.$\r$\n$\r$\nTo add programs, right-click its icon in the notification area and choose ﾌﾟﾛﾊﾟﾃｨ (Properties).$\r$\n$\r$\nClick Finish to close Setup."
LangString FinishText ${LANG_JAPANESE} \
  "Quillmoor をこのコンピューターにインストールしました。次回からはサインインするたびに自動的に起動します。$\r$\n$\r$\nプログラムを登録するには、通知領域のアイコンを右クリックして [ﾌﾟﾛﾊﾟﾃｨ] を選んでください。$\r$\n$\r$\n[完了] をクリックすると、セットアップを終了します。"
LangString FinishRun ${LANG_ENGLISH} "&Start Quillmoor now"
LangString FinishRun ${LANG_JAPANESE} "今すぐ Quillmoor を起動する(&R)"
LangString UninstallText ${LANG_ENGLISH} \
  "Quillmoor will be removed from the folder below. If it is running, it is closed first. Click Uninstall to continue."
LangString UninstallText ${LANG_JAPANESE} \
  "次のフォルダから Quillmoor を削除します。Quillmoor が起動している場合は、先に終了します。続けるには [ｱﾝｲﾝｽﾄｰﾙ] をクリックしてください。"
LangString AbortWarning ${LANG_ENGLISH} "Are you sure you want to cancel the installation of Quillmoor?"
LangString AbortWarning ${LANG_JAPANESE} "Quillmoor のインストールを中止しますか？"

LangString StillRunning ${LANG_ENGLISH} \
  "Quillmoor is still running and could not be closed.$\r$\nRight-click its icon in the notification area, choose 終了 (Exit), then click Retry."
LangString StillRunning ${LANG_JAPANESE} \
  "Quillmoor が起動したままで、終了できませんでした。$\r$\n通知領域のアイコンを右クリックして [終了] を選んでから、[再試行] をクリックしてください。"
LangString FolderRefused ${LANG_ENGLISH} \
  "Quillmoor is installed for every user only in a folder inside $PROGRAMFILES64, whose files ordinary users cannot change.$\r$\nFor another folder, use the portable zip."
LangString FolderRefused ${LANG_JAPANESE} \
  "Quillmoor は、一般ユーザーがファイルを変更できない $PROGRAMFILES64 の中のフォルダーにだけ、全ユーザー用にインストールできます。$\r$\n別のフォルダーで使う場合は、ポータブル版 (zip) を使ってください。"
LangString AskRemoveList ${LANG_ENGLISH} \
  "Do you also want to remove your list of registered programs?$\r$\nChoose No to keep it for a later installation."
LangString AskRemoveList ${LANG_JAPANESE} \
  "登録したプログラムの一覧も削除しますか？$\r$\n後で再びインストールして使う場合は [いいえ] を選んでください。"

; The autostart value exactly as the program writes it at every start: its path, in double
; quotes when it contains a blank.
Function AutostartCommand
  Exch $0
  Push $1
  Push $2
  StrCpy $1 0
  ${Do}
    StrCpy $2 $0 1 $1
    ${If} $2 == ""
      ${Break}
    ${ElseIf} $2 == " "
      StrCpy $0 '"$0"'
      ${Break}
    ${EndIf}
    IntOp $1 $1 + 1
  ${Loop}
  Pop $2
  Pop $1
  Exch $0
FunctionEnd

; $0 = 1 when $INSTDIR lies below Program Files (either of them), else 0. The full path is
; compared, so that ".." cannot lead out again; a short (8.3) name is not below it.
Function InstDirProtected
  Push $1
  Push $2
  StrCpy $0 0
  System::Call 'kernel32::GetFullPathNameW(w "$INSTDIR", i ${NSIS_MAX_STRLEN}, w .r1, p 0) i .r2'
  ${If} $2 > 0
  ${AndIf} $2 < ${NSIS_MAX_STRLEN}
    ${If} $1 != "$PROGRAMFILES64"
    ${AndIf} $1 != "$PROGRAMFILES32"
      StrLen $2 "$PROGRAMFILES64\"
      StrCpy $2 $1 $2
      ${If} $2 == "$PROGRAMFILES64\"
        StrCpy $0 1
      ${EndIf}
      StrLen $2 "$PROGRAMFILES32\"
      StrCpy $2 $1 $2
      ${If} $2 == "$PROGRAMFILES32\"
        StrCpy $0 1
      ${EndIf}
    ${EndIf}
  ${EndIf}
  Pop $2
  Pop $1
FunctionEnd

; The directory page keeps the user there until the folder is one that is accepted.
Function LeaveDirectory
  Push $0
  Call InstDirProtected
  ${If} $0 = 0
    Pop $0
    MessageBox MB_OK|MB_ICONEXCLAMATION "$(FolderRefused)"
    Abort
  ${EndIf}
  Pop $0
FunctionEnd

; Ends every running Quillmoor with its own exit command, so that it saves its entries as at
; any exit; WM_CLOSE if that did not end it within five seconds. The wait is on the process
; itself, so its exe is free when this returns. A copy that will not end leaves the choice to
; the user; a silent run gives up.
!macro CLOSE_QUILLMOOR un
Function ${un}CloseQuillmoor
  Push $0
  Push $1
  Push $2
  Push $3
  Push $4
  ; $4: messages sent to the window in hand without ending it
  StrCpy $4 0
  ${Do}
    FindWindow $0 "${FRAME_CLASS}"
    ${If} $0 = 0
      ${Break}
    ${EndIf}
    ${If} $4 >= 2
      MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(StillRunning)" /SD IDCANCEL IDRETRY +3
      SetErrorLevel 2
      Abort
      StrCpy $4 0
    ${EndIf}
    System::Call 'user32::GetWindowThreadProcessId(p r0, *i .r1)'
    ; SYNCHRONIZE
    System::Call 'kernel32::OpenProcess(i 0x00100000, i 0, i r1) p .r2'
    ${If} $4 = 0
      System::Call 'user32::PostMessageW(p r0, i ${WM_COMMAND}, p ${ID_APP_EXIT}, p 0)'
    ${Else}
      System::Call 'user32::PostMessageW(p r0, i ${WM_CLOSE}, p 0, p 0)'
    ${EndIf}
    IntOp $4 $4 + 1
    ${If} $2 != 0
      ; 0 once the process has ended
      System::Call 'kernel32::WaitForSingleObject(p r2, i 5000) i .r3'
      System::Call 'kernel32::CloseHandle(p r2)'
    ${Else}
      ; No handle on the process: watch its window instead.
      ${For} $1 1 50
        System::Call 'user32::IsWindow(p r0) i .r3'
        ${If} $3 = 0
          ${Break}
        ${EndIf}
        Sleep 100
      ${Next}
    ${EndIf}
    ${If} $3 = 0
      StrCpy $4 0
    ${EndIf}
  ${Loop}
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd
!macroend
!insertmacro CLOSE_QUILLMOOR ""
!insertmacro CLOSE_QUILLMOOR "un."

; The program runs with the user's own rights, not the installer's: Explorer starts it.
Function StartUnelevated
  Exec '"$WINDIR\explorer.exe" "$INSTDIR\${EXE_NAME}"'
FunctionEnd

Function .onInit
  SetShellVarContext all
  SetRegView 64
FunctionEnd

Section "Quillmoor"
  ; A silent install (/D=...) passes no directory page.
  Call InstDirProtected
  ${If} $0 = 0
    MessageBox MB_OK|MB_ICONSTOP "$(FolderRefused)" /SD IDOK
    SetErrorLevel 2
    Quit
  ${EndIf}
  Call CloseQuillmoor
  ; The output folder is also the shortcut's working folder.
  SetOutPath "$INSTDIR"
  File "/oname=${EXE_NAME}" "${EXE}"
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"

  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\${EXE_NAME}" "" "$INSTDIR\${EXE_NAME}" 0

  Push "$INSTDIR\${EXE_NAME}"
  Call AutostartCommand
  Pop $0
  WriteRegStr HKLM "${RUN_KEY}" "${PRODUCT}" $0

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${EXE_NAME}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $1 $2 $3
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $1
SectionEnd

Function un.onInit
  SetShellVarContext all
  SetRegView 64
FunctionEnd

Section "Uninstall"
  Call un.CloseQuillmoor

  Delete /REBOOTOK "$INSTDIR\${EXE_NAME}"
  Delete "$INSTDIR\${UNINSTALLER}"
  ; Not recursive: anything else the user put there stays.
  RMDir /REBOOTOK "$INSTDIR"
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  ; The machine-wide value, whatever it names. Of the per-user values only the one of the user
  ; who runs this, and only when it names the program removed here: it is the program's own,
  ; written at a start of it. The switches Explorer keeps beside the values stay as they are.
  DeleteRegValue HKLM "${RUN_KEY}" "${PRODUCT}"
  ClearErrors
  ReadRegStr $0 HKCU "${RUN_KEY}" "${PRODUCT}"
  ${IfNot} ${Errors}
    StrCpy $1 $0 1
    ${If} $1 == '"'
      StrCpy $0 $0 "" 1
      StrCpy $1 $0 1 -1
      ${If} $1 == '"'
        StrCpy $0 $0 -1
      ${EndIf}
    ${EndIf}
    ${If} $0 == "$INSTDIR\${EXE_NAME}"
      DeleteRegValue HKCU "${RUN_KEY}" "${PRODUCT}"
    ${EndIf}
  ${EndIf}
  DeleteRegKey HKLM "${UNINSTALL_KEY}"

  ; The entry list belongs to the user who runs the uninstaller. Only asked when there is one.
  ClearErrors
  EnumRegKey $0 HKCU "${PROFILE_KEY}" 0
  ${IfNot} ${Errors}
    ${GetParameters} $0
    ClearErrors
    ${GetOptions} $0 "/REMOVELIST" $1
    ${If} ${Errors}
      ; Silent: keep it.
      MessageBox MB_YESNO|MB_ICONQUESTION|MB_DEFBUTTON2 "$(AskRemoveList)" /SD IDNO IDYES remove
      Goto keep
    ${EndIf}
    remove:
    DeleteRegKey HKCU "${PROFILE_KEY}"
    DeleteRegKey /ifempty HKCU "Software\${PUBLISHER}"
    keep:
  ${EndIf}

  ; Whatever of the installation is still there makes the exit code 2, a file that waits for
  ; the next restart included. The uninstaller itself counts only when it ran from a copy: run
  ; in place (_?=) it cannot remove itself.
  StrCpy $1 ""
  ${If} ${FileExists} "$INSTDIR\${EXE_NAME}"
    StrCpy $1 "$1 ${EXE_NAME}"
  ${EndIf}
  ${If} $EXEPATH != "$INSTDIR\${UNINSTALLER}"
  ${AndIf} ${FileExists} "$INSTDIR\${UNINSTALLER}"
    StrCpy $1 "$1 ${UNINSTALLER}"
  ${EndIf}
  ${If} ${FileExists} "$SMPROGRAMS\${PRODUCT}.lnk"
    StrCpy $1 "$1 shortcut"
  ${EndIf}
  ClearErrors
  ReadRegStr $0 HKLM "${RUN_KEY}" "${PRODUCT}"
  ${IfNot} ${Errors}
    StrCpy $1 "$1 autostart"
  ${EndIf}
  ClearErrors
  EnumRegValue $0 HKLM "${UNINSTALL_KEY}" 0
  ${IfNot} ${Errors}
    StrCpy $1 "$1 uninstall-entry"
  ${EndIf}
  ${If} $1 != ""
    DetailPrint "Left:$1"
    SetErrorLevel 2
  ${EndIf}
SectionEnd

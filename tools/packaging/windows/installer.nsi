; The Windows installer. tools/packaging/windows/build-installer.sh gives it, read from the build and the
; headers where each is written: PRODUCT (the title, which also names the user's registry key and the web
; view's data folder), APP_ID, VERSION (the version text), FILE_VERSION, WINDOW_CLASS (the main window's
; class), FILES (the generated list of the program's files), OUTFILE, and ICON if the build has one.
;
; Exit codes, for whoever deploys it:
;   0  installed (or uninstalled)
;   1  cancelled by the user
;   2  stopped by an error (a file could not be written)
;   3  /AllUsers asked for by a process that is not elevated
;   4  the program is running from the install folder: nothing was replaced

Unicode true
Target amd64-unicode
ManifestDPIAware true
SetCompressor /SOLID lzma

!define kUninstallKey "Software\Microsoft\Windows\CurrentVersion\Uninstall\${APP_ID}"
!define kUserKey "Software\${PRODUCT}"
!define kProgram "QuenloreTesse.exe"
!define kUninstaller "Uninstall.exe"
!define kExitNotElevated 3
!define kExitInUse 4

; Per user by default, without elevation; /AllUsers needs an elevated installer (MultiUser.nsh).
!define MULTIUSER_EXECUTIONLEVEL Standard
!define MULTIUSER_INSTALLMODE_COMMANDLINE
!define MULTIUSER_INSTALLMODE_INSTDIR "${PRODUCT}"
!define MULTIUSER_USE_PROGRAMFILES64
; An upgrade goes where the version before it went.
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_KEY "${kUninstallKey}"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_VALUENAME "InstallLocation"

!include MultiUser.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include WinMessages.nsh
!include nsDialogs.nsh
!include Win\COM.nsh
!include Win\Propkey.nsh
!include "${FILES}"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
BrandingText "${PRODUCT} ${VERSION}"
!ifdef ICON
  Icon "${ICON}"
  UninstallIcon "${ICON}"
!endif
!ifdef SIGN
  ; The installer and the uninstaller it carries, each signed as makensis finishes it.
  !finalize '${SIGN} "%1"'
  !uninstfinalize '${SIGN} "%1"'
!endif

VIProductVersion "${FILE_VERSION}"
VIFileVersion "${FILE_VERSION}"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "CompanyName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} installer"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "${PRODUCT}"

Page directory
Page instfiles
UninstPage custom un.DataPageShow un.DataPageLeave
UninstPage instfiles

; French, as the program speaks, unless Windows speaks English to the user.
LoadLanguageFile "${NSISDIR}\Contrib\Language files\French.nlf"
LoadLanguageFile "${NSISDIR}\Contrib\Language files\English.nlf"
LangString kRunning ${LANG_FRENCH} "${PRODUCT} est ouvert depuis $INSTDIR. Fermez-le, puis réessayez."
LangString kRunning ${LANG_ENGLISH} "${PRODUCT} is running from $INSTDIR. Close it, then retry."
LangString kNotElevated ${LANG_FRENCH} \
  "Installer ou retirer ${PRODUCT} pour tous les utilisateurs demande un programme lancé en tant qu'administrateur."
LangString kNotElevated ${LANG_ENGLISH} \
  "Installing or removing ${PRODUCT} for all users needs a program started as administrator."
LangString kDataText ${LANG_FRENCH} \
  "${PRODUCT} va être retiré de $INSTDIR. Vos réglages et les données de navigation (cookies, cache) sont gardés, sauf si vous cochez la case ci-dessous."
LangString kDataText ${LANG_ENGLISH} \
  "${PRODUCT} will be removed from $INSTDIR. Your settings and browsing data (cookies, cache) are kept unless you tick the box below."
LangString kDataBox ${LANG_FRENCH} "Supprimer aussi mes réglages et mes données de navigation"
LangString kDataBox ${LANG_ENGLISH} "Also remove my settings and browsing data"

Var removeData
Var dataCheckbox

; Whether the installer may write to $INSTDIR: every file the program holds open is free. Leaves 1 or 0
; on the stack. A file opened for writing with no sharing fails while the program runs from it.
!macro FileFreeCheck path
  System::Call 'kernel32::CreateFileW(w "$INSTDIR\${path}", i 0x40000000, i 0, p 0, i 3, i 0x80, p 0) p.r0 ?e'
  Pop $1
  ${If} $0 P= -1
    ${If} $1 = 32
    ${OrIf} $1 = 33
      StrCpy $2 0
    ${EndIf}
  ${Else}
    System::Call 'kernel32::CloseHandle(p r0)'
  ${EndIf}
!macroend

!macro DefineInstallFunctions un
  Function ${un}FilesFree
    Push $0
    Push $1
    Push $2
    StrCpy $2 1
    !insertmacro ForEachFile FileFreeCheck
    StrCpy $0 $2
    Pop $2
    Pop $1
    Exch $0
  FunctionEnd

  ; Never replaces files under a running program. The current user's window is asked to close, as its
  ; close button would (so its placement is saved); a per-machine install, possibly run as SYSTEM where
  ; no user's window is visible, only looks at the files. Ends with kExitInUse if they stay in use.
  Function ${un}StopProgram
    Push $0
    Push $1
    ${Do}
      ${If} $MultiUser.InstallMode == CurrentUser
        FindWindow $0 "${WINDOW_CLASS}"
        ${If} $0 P<> 0
          SendMessage $0 ${WM_CLOSE} 0 0 /TIMEOUT=5000
        ${EndIf}
        ; The window saves its placement and the process ends a moment after its window.
        StrCpy $1 0
        ${Do}
          Call ${un}FilesFree
          Pop $0
          ${If} $0 = 1
            ${Break}
          ${EndIf}
          Sleep 250
          IntOp $1 $1 + 1
        ${LoopWhile} $1 < 40
      ${Else}
        Call ${un}FilesFree
        Pop $0
      ${EndIf}
      ${If} $0 = 1
        ${Break}
      ${EndIf}
      MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(kRunning)" /SD IDCANCEL IDRETRY retry
      SetErrorLevel ${kExitInUse}
      Quit
    retry:
    ${Loop}
    Pop $1
    Pop $0
  FunctionEnd
!macroend
!insertmacro DefineInstallFunctions ""
!insertmacro DefineInstallFunctions "un."

; MultiUser.nsh would show a message box even in a silent install, and end with 0.
!macro RefuseAllUsersUnelevated un
  ${${un}GetParameters} $0
  ClearErrors
  ${${un}GetOptions} $0 "/AllUsers" $1
  ${IfNot} ${Errors}
    UserInfo::GetAccountType
    Pop $1
    ${If} $1 != "Admin"
    ${AndIf} $1 != "Power"
      MessageBox MB_OK|MB_ICONSTOP "$(kNotElevated)" /SD IDOK
      SetErrorLevel ${kExitNotElevated}
      Quit
    ${EndIf}
  ${EndIf}
!macroend

Function .onInit
  !insertmacro RefuseAllUsersUnelevated ""
  ; /D= sets the folder before this runs; MultiUser.nsh would replace it with the default.
  StrCpy $0 $INSTDIR
  !insertmacro MULTIUSER_INIT
  ${If} $0 != ""
    StrCpy $INSTDIR $0
  ${EndIf}
FunctionEnd

Function un.onInit
  !insertmacro RefuseAllUsersUnelevated "un."
  ; The uninstaller removes the install it sits in; MultiUser.nsh would point it at the folder the
  ; registry names for its scope, which may be another install's.
  StrCpy $2 $INSTDIR
  !insertmacro MULTIUSER_UNINIT
  StrCpy $INSTDIR $2
  ; Started from a per-machine install's folder without /AllUsers (by hand, not from its entry).
  ReadRegStr $0 HKLM "${kUninstallKey}" "InstallLocation"
  ${If} $MultiUser.InstallMode == CurrentUser
  ${AndIf} $0 == $INSTDIR
    UserInfo::GetAccountType
    Pop $1
    ${If} $1 == "Admin"
    ${OrIf} $1 == "Power"
      Call un.MultiUser.InstallMode.AllUsers
      StrCpy $INSTDIR $2
    ${Else}
      MessageBox MB_OK|MB_ICONSTOP "$(kNotElevated)" /SD IDOK
      SetErrorLevel ${kExitNotElevated}
      Quit
    ${EndIf}
  ${EndIf}
  StrCpy $removeData 0
FunctionEnd

; The start menu shortcut carries the id the program gives its windows, so the taskbar groups them
; under it and notifications are attributed to it.
Function CreateStartMenuShortcut
  SetOutPath "$INSTDIR"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\${kProgram}" "" "$INSTDIR\${kProgram}" 0
  !insertmacro ComHlpr_CreateInProcInstance ${CLSID_ShellLink} ${IID_IShellLink} r0 ""
  ${If} $0 P<> 0
    ${IUnknown::QueryInterface} $0 '("${IID_IPersistFile}",.r1)'
    ${If} $1 P<> 0
      ${IPersistFile::Load} $1 '("$SMPROGRAMS\${PRODUCT}.lnk",0).r2'
      ${IUnknown::QueryInterface} $0 '("${IID_IPropertyStore}",.r3)'
      ${If} $2 = 0
      ${AndIf} $3 P<> 0
        System::Call 'shlwapi::SHStrDupW(w "${APP_ID}", *p .r5)'
        System::Call '*${SYSSTRUCT_PROPERTYKEY}(${PKEY_AppUserModel_ID})p.r4'
        System::Call '*${SYSSTRUCT_PROPVARIANT}(${VT_LPWSTR},,p r5)p.r6'
        ${IPropertyStore::SetValue} $3 '($4,$6)'
        ${IPropertyStore::Commit} $3 ""
        ; Frees the id's copy.
        System::Call 'ole32::PropVariantClear(p r6)'
        System::Free $4
        System::Free $6
        ${IPersistFile::Save} $1 '("$SMPROGRAMS\${PRODUCT}.lnk",1)'
      ${EndIf}
      ${If} $3 P<> 0
        ${IUnknown::Release} $3 ""
      ${EndIf}
      ${IUnknown::Release} $1 ""
    ${EndIf}
    ${IUnknown::Release} $0 ""
  ${EndIf}
FunctionEnd

Section
  Call StopProgram
  SetOutPath "$INSTDIR"
  !insertmacro InstallFiles
  WriteUninstaller "$INSTDIR\${kUninstaller}"
  Call CreateStartMenuShortcut

  ${If} $MultiUser.InstallMode == AllUsers
    StrCpy $0 HKLM
    StrCpy $1 " /AllUsers"
  ${Else}
    StrCpy $0 HKCU
    StrCpy $1 ""
  ${EndIf}
  ${GetSize} "$INSTDIR" "/S=0K" $2 $3 $4
  ; SHCTX is the hive MultiUser.nsh chose with the shell folders.
  WriteRegStr SHCTX "${kUninstallKey}" "DisplayName" "${PRODUCT}"
  WriteRegStr SHCTX "${kUninstallKey}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${kUninstallKey}" "Publisher" "${PRODUCT}"
  WriteRegStr SHCTX "${kUninstallKey}" "DisplayIcon" '"$INSTDIR\${kProgram}",0'
  WriteRegStr SHCTX "${kUninstallKey}" "InstallLocation" "$INSTDIR"
  WriteRegDWORD SHCTX "${kUninstallKey}" "EstimatedSize" $2
  WriteRegStr SHCTX "${kUninstallKey}" "UninstallString" '"$INSTDIR\${kUninstaller}"$1'
  WriteRegStr SHCTX "${kUninstallKey}" "QuietUninstallString" '"$INSTDIR\${kUninstaller}"$1 /S'
  WriteRegDWORD SHCTX "${kUninstallKey}" "NoModify" 1
  WriteRegDWORD SHCTX "${kUninstallKey}" "NoRepair" 1
SectionEnd

Function un.DataPageShow
  nsDialogs::Create 1018
  Pop $0
  ${NSD_CreateLabel} 0 0 100% 36u "$(kDataText)"
  Pop $0
  ${NSD_CreateCheckbox} 0 44u 100% 12u "$(kDataBox)"
  Pop $dataCheckbox
  ${NSD_Uncheck} $dataCheckbox
  nsDialogs::Show
FunctionEnd

Function un.DataPageLeave
  ${NSD_GetState} $dataCheckbox $removeData
FunctionEnd

Section Uninstall
  Call un.StopProgram
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  !insertmacro RemoveFiles
  Delete "$INSTDIR\${kUninstaller}"
  RMDir "$INSTDIR"
  DeleteRegKey SHCTX "${kUninstallKey}"

  ; The user's own data, only when asked on the page above: a silent uninstall keeps it.
  ${If} $removeData == ${BST_CHECKED}
    SetShellVarContext current
    DeleteRegKey HKCU "${kUserKey}"
    RMDir /r "$LOCALAPPDATA\${PRODUCT}"
  ${EndIf}
SectionEnd

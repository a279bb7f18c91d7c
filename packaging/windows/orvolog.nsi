; SPDX-License-Identifier: GPL-3.0-or-later
; The Windows installer of Orvo Log, made by scripts/windows with makensis.
; Per machine when run as an administrator, else for the current user (the
; page offers the choice; /AllUsers or /CurrentUser with /S). The uninstaller
; removes all it installed and leaves the user's settings
; (HKEY_CURRENT_USER\Software\dovivov).
; The script writes beside it version.nsh (VERSION, VERSION_MAJOR,
; VERSION_MINOR, ICON, INSTALLED_KB) and files.nsh and unfiles.nsh, which
; list the portable folder's files.

; A 64-bit installer, as the programs are.
Target amd64-unicode
SetCompressor /SOLID lzma

!include "version.nsh"
!define APPKEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\OrvoLog"
!define PROGID "OrvoLog.Trace"

!define MULTIUSER_EXECUTIONLEVEL Highest
!define MULTIUSER_MUI
!define MULTIUSER_INSTALLMODE_COMMANDLINE
!define MULTIUSER_USE_PROGRAMFILES64
!define MULTIUSER_INSTALLMODE_INSTDIR "Orvo Log"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_KEY "${APPKEY}"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_VALUENAME "InstallLocation"
!include MultiUser.nsh
!include MUI2.nsh

Name "Orvo Log"
OutFile "OrvoLog-${VERSION}-setup.exe"
VIProductVersion "${VERSION_MAJOR}.${VERSION_MINOR}.0.0"
VIAddVersionKey /LANG=1049 "ProductName" "Orvo Log"
VIAddVersionKey /LANG=1049 "FileDescription" "Orvo Log ${VERSION}"
VIAddVersionKey /LANG=1049 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1049 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1049 "LegalCopyright" "GPL-3.0-or-later"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_FINISHPAGE_RUN "$INSTDIR\orvolog.exe"

!insertmacro MULTIUSER_PAGE_INSTALLMODE
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Russian"

Function .onInit
  SetRegView 64
  !insertmacro MULTIUSER_INIT
FunctionEnd

Function un.onInit
  SetRegView 64
  !insertmacro MULTIUSER_UNINIT
FunctionEnd

Section "Orvo Log"
  SetOutPath "$INSTDIR"
  !include "files.nsh"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; The Start menu's entry ($SMPROGRAMS is the machine's or the user's, as
  ; the install mode set it).
  CreateShortCut "$SMPROGRAMS\Orvo Log.lnk" "$INSTDIR\orvolog.exe" "" "$INSTDIR\orvolog.exe" 0

  ; .rti files open in the viewer and list it under "Open with". SHCTX is
  ; HKLM or HKCU, as the install mode set it.
  WriteRegStr SHCTX "Software\Classes\${PROGID}" "" "Лог-файл Корвела"
  WriteRegStr SHCTX "Software\Classes\${PROGID}\DefaultIcon" "" '"$INSTDIR\orvolog.exe",0'
  WriteRegStr SHCTX "Software\Classes\${PROGID}\shell\open\command" "" '"$INSTDIR\orvolog.exe" "%1"'
  WriteRegStr SHCTX "Software\Classes\.rti" "" "${PROGID}"
  WriteRegStr SHCTX "Software\Classes\.rti\OpenWithProgids" "${PROGID}" ""
  WriteRegStr SHCTX "Software\Classes\Applications\orvolog.exe" "FriendlyAppName" "Orvo Log"
  WriteRegStr SHCTX "Software\Classes\Applications\orvolog.exe\SupportedTypes" ".rti" ""
  WriteRegStr SHCTX "Software\Classes\Applications\orvolog.exe\shell\open\command" "" '"$INSTDIR\orvolog.exe" "%1"'

  WriteRegStr SHCTX "${APPKEY}" "DisplayName" "Orvo Log"
  WriteRegStr SHCTX "${APPKEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${APPKEY}" "DisplayIcon" '"$INSTDIR\orvolog.exe",0'
  WriteRegStr SHCTX "${APPKEY}" "Publisher" "Orvo Log"
  WriteRegStr SHCTX "${APPKEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${APPKEY}" "UninstallString" '"$INSTDIR\uninstall.exe" /$MultiUser.InstallMode'
  WriteRegStr SHCTX "${APPKEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /$MultiUser.InstallMode /S'
  WriteRegDWORD SHCTX "${APPKEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${APPKEY}" "NoRepair" 1
  WriteRegDWORD SHCTX "${APPKEY}" "EstimatedSize" ${INSTALLED_KB}
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
SectionEnd

Section "Uninstall"
  !include "unfiles.nsh"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\Orvo Log.lnk"

  DeleteRegKey SHCTX "Software\Classes\${PROGID}"
  DeleteRegKey SHCTX "Software\Classes\Applications\orvolog.exe"
  DeleteRegValue SHCTX "Software\Classes\.rti\OpenWithProgids" "${PROGID}"
  DeleteRegKey /ifempty SHCTX "Software\Classes\.rti\OpenWithProgids"
  ReadRegStr $0 SHCTX "Software\Classes\.rti" ""
  StrCmp $0 "${PROGID}" 0 +2
    DeleteRegValue SHCTX "Software\Classes\.rti" ""
  DeleteRegKey /ifempty SHCTX "Software\Classes\.rti"
  DeleteRegKey SHCTX "${APPKEY}"
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
SectionEnd

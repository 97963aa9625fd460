; The Windows installer, made by scripts/build-windows.sh with Debian's NSIS:
;   makensis -DVERSION=1.0.0 -DSTAGE=folder -DICON=appform.ico -DOUTFILE=setup.exe appform.nsi
; STAGE holds what `cmake --install` put there for Windows
; (cmake/WindowsInstall.cmake). It installs for the user who runs it, with no
; administrator rights, into %LOCALAPPDATA%\Programs\appform, with a Start
; menu entry and an uninstaller that removes what it installed.
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user

!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "LogicLib.nsh"

Name "appform ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\appform"
BrandingText "appform ${VERSION}"
VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "appform"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileDescription" "appform ${VERSION} installer"
VIAddVersionKey /LANG=1033 "CompanyName" "the appform developers"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Copyright (C) 2026 the appform developers; GPL-2.0-or-later"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\appform"
!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_FINISHPAGE_RUN "$INSTDIR\appform.exe"
!define MUI_FINISHPAGE_SHOWREADME "$INSTDIR\README.txt"

!insertmacro MUI_PAGE_LICENSE "${STAGE}\LICENSE.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Function .onInit
  SetShellVarContext current
FunctionEnd

Function un.onInit
  SetShellVarContext current
FunctionEnd

Var Parent

Section "appform"
  ; The folder above the installation (%LOCALAPPDATA%\Programs) may be
  ; made here: then the uninstaller removes it too, if nothing else is in it.
  ${GetParent} "$INSTDIR" $Parent
  ${IfNot} ${FileExists} "$Parent\*.*"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "MadeFolder" "$Parent"
  ${EndIf}
  SetOutPath "$INSTDIR"
  File "${STAGE}\appform.exe"
  File "${STAGE}\appform-b.exe"
  File "${STAGE}\README.txt"
  File "${STAGE}\LICENSE.txt"
  File "${STAGE}\NOTICES.txt"
  SetOutPath "$INSTDIR\examples"
  File "${STAGE}\examples\apply.txt"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; Started from the Start menu, appform writes VtX.ApP into the folder the
  ; entry starts it in: the user's Documents, where it can be found.
  SetOutPath "$DOCUMENTS"
  CreateShortCut "$SMPROGRAMS\appform.lnk" "$INSTDIR\appform.exe" "" "$INSTDIR\appform.exe" 0 \
    SW_SHOWNORMAL "" "The vANTORiX application form"
  SetOutPath "$INSTDIR"

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "appform ${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "the appform developers"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\appform.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB}
SectionEnd

; Only what the installer put there; a file the user left in the folder
; keeps it, and the folder, in place.
Section "Uninstall"
  Delete "$SMPROGRAMS\appform.lnk"
  Delete "$INSTDIR\appform.exe"
  Delete "$INSTDIR\appform-b.exe"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\NOTICES.txt"
  Delete "$INSTDIR\examples\apply.txt"
  RMDir "$INSTDIR\examples"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "MadeFolder"
  ${If} $0 != ""
    RMDir "$0"
  ${EndIf}
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd

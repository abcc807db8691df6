; charveil-setup.exe: installs charveil for every user. A 64-bit installer, as the programs are, so that
; it sees the system's own folders and registry. The data files, charveil-tool.exe and the texts go
; into a folder of their own (Program Files\charveil), charveil.scr into System32, where the Screen
; Saver settings list savers; the value DataFolder of HKLM\Software\charveil names the
; folder, for the .scr to read its data from; the Uninstall key lists it in Apps & features. /S installs
; and uninstalls without a question.
;
; makensis -DVERSION=1.0.0 -DVERSION_NUMBERS=1.0.0.0 -DPACKAGE=DIR -DFILES=installed-files.nsh
;          -DICON=charveil.ico -DOUTFILE=charveil-setup.exe charveil.nsi
; PACKAGE is the folder of the zip's files; FILES defines the macros that install and remove those that
; go into the program's folder (cmake/windows-package.cmake writes it).

Target amd64-unicode
ManifestDPIAware true
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"
!include "${FILES}"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\charveil"
!define DATA_KEY "Software\charveil"
!define PUBLISHER "The charveil authors"
; Where the Screen Saver settings look for savers.
!define SAVER "$SYSDIR\charveil.scr"

Name "charveil"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\charveil"
Icon "${ICON}"
UninstallIcon "${ICON}"
BrandingText "charveil ${VERSION}"

VIProductVersion "${VERSION_NUMBERS}"
VIAddVersionKey "ProductName" "charveil"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "charveil setup"
VIAddVersionKey "CompanyName" "${PUBLISHER}"
VIAddVersionKey "LegalCopyright" "Copyright (c) ${PUBLISHER}, MIT licence"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "Open the Screen Saver settings"
!define MUI_FINISHPAGE_RUN_FUNCTION OpenScreenSaverSettings
!define MUI_FINISHPAGE_SHOWREADME "$INSTDIR\README.txt"
!define MUI_FINISHPAGE_SHOWREADME_NOTCHECKED

!insertmacro MUI_PAGE_LICENSE "${PACKAGE}\LICENSE.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Function OpenScreenSaverSettings
  Exec '"$SYSDIR\control.exe" desk.cpl,,@screensaver'
FunctionEnd

Section "charveil"
  SetOutPath "$INSTDIR"
  !insertmacro CHARVEIL_INSTALL_FILES
  WriteUninstaller "$INSTDIR\uninstall.exe"
  File "/oname=${SAVER}" "${PACKAGE}\charveil.scr"

  WriteRegStr HKLM "${DATA_KEY}" "DataFolder" "$INSTDIR"

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "charveil"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "${SAVER},0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ; In KiB: the program's folder and the .scr.
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  ${GetSize} "$SYSDIR" "/M=charveil.scr /S=0K /G=0" $3 $1 $2
  IntOp $0 $0 + $3
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section "Uninstall"
  ; The chosen screensaver, when it is this one, becomes none. The setting may hold the short form of
  ; the name, made long while the file is still there.
  ReadRegStr $0 HKCU "Control Panel\Desktop" "SCRNSAVE.EXE"
  ${If} $0 != ""
    System::Call 'kernel32::GetLongPathNameW(w r0, w .r1, i ${NSIS_MAX_STRLEN}) i .r2'
    ${If} $2 == 0
      StrCpy $1 $0
    ${EndIf}
    ${GetFileName} $1 $3
    ${If} $3 == "charveil.scr"
      DeleteRegValue HKCU "Control Panel\Desktop" "SCRNSAVE.EXE"
    ${EndIf}
  ${EndIf}

  Delete "${SAVER}"
  !insertmacro CHARVEIL_REMOVE_FILES
  Delete "$INSTDIR\uninstall.exe"
  ; Pictures a user added stay, and so does their folder.
  RMDir "$INSTDIR"

  DeleteRegValue HKLM "${DATA_KEY}" "DataFolder"
  DeleteRegKey /ifempty HKLM "${DATA_KEY}"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"

  ; The converted photos are the user's: removed only when asked (never in a silent uninstall).
  ${If} ${FileExists} "$LOCALAPPDATA\charveil\*.*"
    MessageBox MB_YESNO|MB_ICONQUESTION \
      "Remove the converted photos in $LOCALAPPDATA\charveil too?" /SD IDNO IDNO keep_cache
    RMDir /r "$LOCALAPPDATA\charveil"
    keep_cache:
  ${EndIf}
SectionEnd

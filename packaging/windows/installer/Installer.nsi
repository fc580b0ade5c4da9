; The Windows installer: the 64-bit VST3 into the shared VST3 folder, the 32-bit VST2
; into a folder the user chooses, an uninstaller and an entry in the installed programs.
; MakeInstaller.cmake passes PRODUCT, PUBLISHER, VERSION, WEBSITE, VST3_MODULE,
; VST2_MODULE, VST2_NAME, LICENSE_FILE and OUTFILE.
Unicode true
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel admin
SetCompressor /SOLID lzma

!include MUI2.nsh
!include LogicLib.nsh

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!define UNINSTALLER_DIR "$PROGRAMFILES64\${PUBLISHER}\${PRODUCT}"
; Hosts scan the shared VST3 folder for .vst3 files: the module goes there under that name.
!define VST3_DIR "$COMMONFILES64\VST3"
!define VST3_NAME "${PRODUCT}.vst3"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
; $INSTDIR is the VST2 folder the user picks (.onInit offers one).
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION}.0.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "CompanyName" "${PUBLISHER}"
VIAddVersionKey "FileDescription" "${PRODUCT} Setup"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "GPL-3.0-or-later"

!define MUI_ABORTWARNING
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${LICENSE_FILE}"
!define MUI_DIRECTORYPAGE_TEXT_TOP "The VST3 plug-in goes into the shared VST3 folder, where every VST3 host finds it.$\r$\n$\r$\nChoose the folder for the 32-bit VST2 plug-in: the one your host scans for VST2 plug-ins."
!define MUI_DIRECTORYPAGE_TEXT_DESTINATION "VST2 plug-in folder (32-bit)"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Function .onInit
  SetRegView 64
  SetShellVarContext all
  ; Without /D=, the folder of an earlier install, else the customary folder for 32-bit
  ; VST2 plug-ins. A 64-bit installer's $PROGRAMFILES32 is not the 32-bit folder: the
  ; environment names it.
  ${If} $INSTDIR == ""
    ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "Vst2Folder"
    ${If} $0 != ""
      StrCpy $INSTDIR $0
    ${Else}
      ReadEnvStr $1 "ProgramFiles(x86)"
      ${If} $1 == ""
        StrCpy $1 $PROGRAMFILES32
      ${EndIf}
      StrCpy $INSTDIR "$1\Steinberg\VstPlugins"
    ${EndIf}
  ${EndIf}
FunctionEnd

Section "Plug-ins"
  ; Installing into another VST2 folder than last time moves the plug-in.
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "Vst2Folder"
  ${If} $0 != ""
  ${AndIf} $0 != $INSTDIR
    Delete "$0\${VST2_NAME}"
  ${EndIf}

  SetOutPath "${VST3_DIR}"
  File "/oname=${VST3_NAME}" "${VST3_MODULE}"

  SetOutPath "$INSTDIR"
  File "${VST2_MODULE}"

  CreateDirectory "${UNINSTALLER_DIR}"
  WriteUninstaller "${UNINSTALLER_DIR}\Uninstall.exe"

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "URLInfoAbout" "${WEBSITE}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "${UNINSTALLER_DIR}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"${UNINSTALLER_DIR}\Uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"${UNINSTALLER_DIR}\Uninstall.exe" /S'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Vst2Folder" "$INSTDIR"
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Function un.onInit
  SetRegView 64
  SetShellVarContext all
FunctionEnd

Section "Uninstall"
  Delete "${VST3_DIR}\${VST3_NAME}"
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "Vst2Folder"
  ${If} $0 != ""
    Delete "$0\${VST2_NAME}"
    RMDir "$0"   ; only if we left it empty
  ${EndIf}
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  Delete "${UNINSTALLER_DIR}\Uninstall.exe"
  RMDir "${UNINSTALLER_DIR}"
  RMDir "$PROGRAMFILES64\${PUBLISHER}"
SectionEnd

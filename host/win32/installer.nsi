; The per-user installer: no administrator rights, the program under
; %LOCALAPPDATA%\Programs\タマリノ, a Start-menu shortcut and an entry in the installed apps.
; The uninstaller removes the program and leaves the user's records (Documents\タマリノデータ,
; and an earlier version's データ folder beside the program) where they are.
; makensis -DEXE=… -DICON=… -DOUTFILE=… -DVERSION=1.0.0 installer.nsi
Unicode true
Target amd64-unicode
RequestExecutionLevel user
; -DPLAIN: stored uncompressed, so that a test can read the installer's texts.
!ifdef PLAIN
  SetCompress off
!else
  SetCompressor /SOLID lzma
!endif
ManifestDPIAware true

!include "LogicLib.nsh"
!include "FileFunc.nsh"
!include "MUI2.nsh"

!define APP "タマリノ"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\jp.tamarino.Tamarino"
; The running copy's mutex (win32/single_instance.hpp).
!define RUNNING_MUTEX "Local\jp.tamarino.Tamarino.Running"

Name "${APP}"
Caption "${APP}のインストール"
UninstallCaption "${APP}のアンインストール"
; The app's name where NSIS would show its own.
BrandingText "${APP}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${APP}"
ShowInstDetails nevershow
ShowUninstDetails nevershow

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1041 "ProductName" "${APP}"
VIAddVersionKey /LANG=1041 "FileDescription" "${APP} のインストーラー"
VIAddVersionKey /LANG=1041 "FileVersion" "${VERSION}.0"
VIAddVersionKey /LANG=1041 "ProductVersion" "${VERSION}.0"
VIAddVersionKey /LANG=1041 "LegalCopyright" "Copyright (c) 2026 タマリノの開発者 (MIT License)"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_FINISHPAGE_TITLE "${APP}のインストールが終わりました"
!define MUI_FINISHPAGE_TEXT "${APP}はスタートメニューに入っています。いつでもスタートメニューの「${APP}」から開けます。"
!define MUI_FINISHPAGE_RUN "$INSTDIR\tamarino.exe"
!define MUI_FINISHPAGE_RUN_TEXT "${APP}を起動する"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

; NSIS's Japanese texts with the font left to the system's own dialog font: its language file
; names one (a dash there means the default), which would be used on every machine.
!tempfile LANGDIR
!delfile "${LANGDIR}"
!system 'mkdir -p "${LANGDIR}" && cp "${NSISDIR}/Contrib/Language files/Japanese.nsh" "${LANGDIR}/" && sed "/^# Font and size/{n;s/.*/-/;n;s/.*/-/;}" "${NSISDIR}/Contrib/Language files/Japanese.nlf" > "${LANGDIR}/Japanese.nlf"' = 0
!insertmacro MUI_LANGUAGEEX "${LANGDIR}" "Japanese"

; A running copy holds its program file: it must be closed first.
!macro RefuseWhileRunning
  System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "${RUNNING_MUTEX}") p .r0'
  ${If} $0 P<> 0
    System::Call 'kernel32::CloseHandle(p r0)'
    MessageBox MB_OK|MB_ICONEXCLAMATION "タマリノが開いています。閉じてから、もう一度お試しください。" /SD IDOK
    SetErrorLevel 2
    Quit
  ${EndIf}
!macroend

Function .onInit
  SetShellVarContext current
  !insertmacro RefuseWhileRunning
FunctionEnd

Function un.onInit
  SetShellVarContext current
  !insertmacro RefuseWhileRunning
FunctionEnd

Section
  SetOutPath "$INSTDIR"
  File "/oname=tamarino.exe" "${EXE}"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "$SMPROGRAMS\${APP}.lnk" "$INSTDIR\tamarino.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${APP}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\tamarino.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section "Uninstall"
  Delete "$INSTDIR\tamarino.exe"
  Delete "$INSTDIR\uninstall.exe"
  Delete "$SMPROGRAMS\${APP}.lnk"
  ; Only when empty: a データ folder of an earlier version stays.
  RMDir "$INSTDIR"
  ; The page file and the view's own data, which the program makes again at its next start.
  RMDir /r "$LOCALAPPDATA\Tamarino"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd

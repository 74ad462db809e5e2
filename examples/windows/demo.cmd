@echo off
rem demo.cmd: the suite's main job on the sample node, on Windows. Copies examples\node to
rem a scratch folder beside this file (demo-node), writes the products' binary files there
rem with nodegen, puts the programs into its bin\ (ORVEL reads its control file from beside
rem the program, bin\orvel.ctl) and takes on both waiting applicants with
rem "quildar -m -c -cfg:quildar-win.cfg", as the node's operator would. Then it shows every
rem product's new entries next to the default entry they were copied from.
rem
rem   demo.cmd [more options for QUILDAR]     e.g. demo.cmd -pwd:std
rem
rem Ends with 0 when both runs did, else with QUILDAR's code. Nothing outside demo-node
rem changes; run it again to start afresh.
setlocal
set "top=%~dp0"
set "node=%top%demo-node"
set "nodegen=%top%bin\nodegen.exe"

echo == The sample node, copied to demo-node
if exist "%node%\" rmdir /s /q "%node%"
xcopy /e /i /q "%top%examples\node" "%node%" >nul
if errorlevel 1 goto copy_failed
"%nodegen%" sample "%node%" >nul
if errorlevel 1 goto copy_failed
for %%p in (quildar orvel zelm brennick morvane parlo tambrook) do copy /y "%top%bin\%%p.exe" "%node%\bin\" >nul
cd /d "%node%"

rem the programs along PATH, bin\ first; PARLO finds IMail's folder in IMAIL
set "PATH=%node%\bin;%PATH%"
set IMAIL=imail
set TASK=
set QUILDAR_DRYRUN=

echo.
echo == Run 1: quildar -m -c -cfg:quildar-win.cfg %*
quildar -m -c -cfg:quildar-win.cfg %*
if errorlevel 1 goto quildar_failed
echo.
echo == Run 2: quildar -m -c -cfg:quildar-win.cfg %*
quildar -m -c -cfg:quildar-win.cfg %*
if errorlevel 1 goto quildar_failed

echo.
echo == The new entries in every product file, next to the default entry
for %%e in (fastecho:fastecho filescan:filescan fmail:fmail frontdoor:fd imail:imail allfix:allfix) do call :show %%e
echo.
echo == Done: QUILDAR.TXT now lists
type QUILDAR.TXT
echo The applications went to inbound\erledigt\; everything is in demo-node.
exit /b 0

:show
for /f "tokens=1,2 delims=:" %%a in ("%~1") do "%nodegen%" show %%a %%b 2:2448/1000.1 2:2448/1000.5 2:2448/1000.6
echo.
exit /b 0

:copy_failed
echo demo: the sample node could not be set up in %node%
exit /b 1

:quildar_failed
set code=%errorlevel%
echo demo: QUILDAR ended with %code% (its log: demo-node\quildar.log)
exit /b %code%

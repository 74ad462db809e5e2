@echo off
rem ablegen.cmd: files the point application that quildar.mac read away, for the sample
rem node's Windows script (quildar-win.cfg): the first inbound\antrag-*.txt in name order
rem moves to inbound\erledigt\. Ends with 1 when there is none, else with move's code.
if not exist inbound\erledigt\ mkdir inbound\erledigt
set first=
for /f "delims=" %%f in ('dir /b /a-d /on inbound\antrag-*.txt') do if not defined first set "first=%%f"
if not defined first exit /b 1
move "inbound\%first%" inbound\erledigt\ >nul

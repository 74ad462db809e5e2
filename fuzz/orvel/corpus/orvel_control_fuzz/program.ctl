[General]
FMailDir=${TMP}
DefaultPoint=2:240/5.1@fidonet
#pragma EnvVars=off
[point.ctl]
POINTNAME=Eve
POINTNUMBER=7
PASSWORD=pw
#include "other.ctl"

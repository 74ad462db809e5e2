#pragma EnvVars=on
POINTAKA=2:240/*
PASSWORD=${path}x${
[point.ctl] ;x
# comment
#include <>

; orvel.ctl: ORVEL's program control file. ORVEL reads it from beside the program, so it
; lives in the node's bin/ together with the links to the programs.
[General]
; FMail's folder, taken from the current directory: QUILDAR starts ORVEL in the node folder
FMailDir=fmail
; the entry that the new point's record is copied from
DefaultPoint=2:2448/1000.1

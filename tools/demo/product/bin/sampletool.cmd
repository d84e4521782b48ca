@echo off
rem Sample Tool 1.0: shows its greeting.
echo Hello from Sample Tool 1.0!
pause

ECHO Hello from examples\tools\HELLO.BAT

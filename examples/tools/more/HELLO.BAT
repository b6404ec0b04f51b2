ECHO Hello from examples\tools\more\HELLO.BAT

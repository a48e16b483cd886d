NAME          S200420
* a random MIP; its optimum is -15385.0671 under every setting (CBC and GLPK agree)
ROWS
 N  COST
 L  R0
 G  R1
 E  R3
 G  R4
 G  R5
 L  R7
 G  R9
 L  R10
 G  R11
 G  R14
 L  R15
 G  R16
 L  R19
COLUMNS
    MARKER                 'MARKER'                 'INTORG'
	C1        R3                  -8
	C1        R4                   9
	C1        R5                   5
	C1        R9                 0.5
	C1        R11                  3
	C1        R19                  9
    MARKER                 'MARKER'                 'INTEND'
	C4        COST                -4
	C4        R0                   9
	C4        R7                  -6
	C4        R11                0.5
	C4        R14                  5
    MARKER                 'MARKER'                 'INTORG'
	C5        COST                -5
	C5        R14                  4
    MARKER                 'MARKER'                 'INTEND'
	C9        COST                -2
	C9        R0                   6
	C9        R7                  -2
	C9        R9                   6
	C9        R14                 40
	C9        R15                 -4
	C9        R16                  9
    MARKER                 'MARKER'                 'INTORG'
	C10       R0                   2
	C10       R3                -0.5
	C10       R4                   9
	C10       R5                 1.5
	C10       R9                   4
	C10       R11                3.5
	C10       R15                  8
	C12       R0                  -6
	C12       R1                   3
	C12       R5                  -3
	C12       R7                   8
	C12       R11                  2
	C12       R14                  8
	C12       R15                  5
	C12       R16               0.25
    MARKER                 'MARKER'                 'INTEND'
	C13       R3                  -2
	C13       R5                  -9
	C13       R11                  1
	C13       R14               0.75
	C13       R15                1.5
	C14       R0                  22
	C14       R5                  -4
	C14       R7                 3.5
	C14       R9                   4
	C14       R11               0.75
    MARKER                 'MARKER'                 'INTORG'
	C18       R1                  -1
	C18       R4                   9
	C18       R5                 0.5
	C18       R9                   7
	C18       R11                  8
	C18       R14                  8
	C18       R15                3.5
	C18       R16                  7
    MARKER                 'MARKER'                 'INTEND'
	C19       R3                  -5
	C19       R11                  1
	C19       R14                  2
	C19       R15               -0.5
    MARKER                 'MARKER'                 'INTORG'
	C20       R0                   5
	C20       R10                -28
	C20       R14                  7
	C22       R7                   3
	C22       R9                 1.5
	C22       R11                  1
	C22       R15                  5
	C22       R16                  3
	C24       R3                 -23
	C24       R11                  1
	C24       R16                  5
	C25       R9                   7
	C25       R11                  1
	C25       R16                  2
	C26       R4                   8
	C26       R7                   7
	C26       R9                   6
	C26       R11                  1
	C26       R16                  4
	C27       R3                   9
	C27       R7                   2
	C27       R9                   1
	C27       R11                  8
	C27       R14                  1
	C27       R16                  9
    MARKER                 'MARKER'                 'INTEND'
	C28       R0                   8
	C28       R9                   6
	C28       R11               0.75
	C28       R14                 35
    MARKER                 'MARKER'                 'INTORG'
	C30       R1                   3
	C30       R7                   8
	C30       R10                 -1
	C30       R14                  4
	C30       R16                  1
    MARKER                 'MARKER'                 'INTEND'
	C32       COST                 5
	C32       R0                   1
	C32       R11                  6
	C32       R14                  8
	C32       R16                  8
    MARKER                 'MARKER'                 'INTORG'
	C33       COST                -8
	C33       R14                  4
	C33       R15                 -7
	C35       R5                -2.5
	C35       R9                   8
	C35       R14                  1
	C35       R15                  3
    MARKER                 'MARKER'                 'INTEND'
	C36       R3                  -6
	C36       R4                   2
	C36       R7                   6
	C36       R15                  4
	C36       R16                  1
	C36       R19                 -2
    MARKER                 'MARKER'                 'INTORG'
	C38       R0                0.25
	C38       R9                   6
	C38       R11                  1
	C38       R14                  1
	C40       R0                 0.5
	C40       R9                   7
	C40       R11                  2
	C40       R14                  6
	C40       R16                  4
	C40       R19                  8
    MARKER                 'MARKER'                 'INTEND'
	C41       R10                 15
	C41       R11                  8
	C41       R14                  4
	C41       R16                  8
    MARKER                 'MARKER'                 'INTORG'
	C42       R3                  -2
	C42       R11                0.5
	C43       R4                 0.5
	C43       R7                -2.5
	C43       R11                  6
	C43       R14                3.5
	C43       R15                 -3
	C47       R3                 3.5
	C47       R4                   8
	C47       R5                   6
	C47       R11                  7
	C47       R15               -0.5
	C47       R16                0.5
    MARKER                 'MARKER'                 'INTEND'
	C50       R1                   2
	C50       R3                  -4
	C50       R11                3.5
    MARKER                 'MARKER'                 'INTORG'
	C51       R4                   5
	C51       R9                0.25
	C51       R11                  2
	C51       R15                 -3
	C52       R3                  -3
	C52       R4                0.75
	C52       R10                -36
	C52       R11                  6
	C52       R14                  8
	C52       R16               0.25
	C52       R19               -2.5
	C53       R9                   1
	C53       R11                0.5
	C53       R16                  9
    MARKER                 'MARKER'                 'INTEND'
	C54       COST                 6
	C54       R0                 0.5
	C54       R9                   8
	C54       R11                  1
	C54       R14                  9
    MARKER                 'MARKER'                 'INTORG'
	C55       R4                 0.5
	C55       R11                  1
	C56       R5                  -5
	C56       R11                 26
	C58       R1                   7
	C58       R4                   1
	C58       R7                  -3
	C58       R11                  6
	C59       R3                  29
	C59       R7                   5
	C59       R11                  1
	C59       R14                  5
	C59       R15                  2
	C59       R16                  1
	C59       R19                 30
	C60       R4                   9
	C60       R10                 -1
	C60       R11                  6
	C60       R14                  5
	C60       R16                  5
    MARKER                 'MARKER'                 'INTEND'
	C61       R3                0.25
	C61       R11                 15
    MARKER                 'MARKER'                 'INTORG'
	C62       COST                -7
	C62       R0                   8
	C62       R9                   4
	C62       R11                  1
	C62       R14                  9
	C62       R16                  9
	C62       R19                  6
	C63       R4                   1
	C63       R11                 10
	C63       R16                  4
	C64       R1               -0.75
	C64       R4                   8
	C64       R5                  -8
	C64       R9                 2.5
	C64       R11                  4
	C64       R14                  2
    MARKER                 'MARKER'                 'INTEND'
	C65       R1                   1
	C65       R11                  1
	C65       R14                 32
	C65       R15                  7
    MARKER                 'MARKER'                 'INTORG'
	C66       R9                   1
	C67       R4                   1
	C67       R7                   9
	C67       R9                   3
	C67       R11                  1
	C67       R14                  8
	C67       R15                 36
	C67       R16                  5
	C67       R19                 -5
	C69       R4                   4
	C69       R9                   1
	C69       R11                0.5
	C69       R16                  1
	C69       R19                 -1
    MARKER                 'MARKER'                 'INTEND'
RHS
	RHS       R0             -113.75
	RHS       R1              -14.75
	RHS       R3              68.125
	RHS       R4               -8.25
	RHS       R5                  81
	RHS       R7                 9.5
	RHS       R9              167.25
	RHS       R10              -79.5
	RHS       R11             138.75
	RHS       R14            181.375
	RHS       R15            -45.625
	RHS       R16              46.25
	RHS       R19                 36
RANGES
	RNG       R4                 3.5
	RNG       R5                -3.5
	RNG       R11                  2
	RNG       R14                -10
	RNG       R15                 -1
BOUNDS
 LO BND       C1        -6
 LO BND       C1        -3
 PL BND       C1
 FR BND       C4
 LO BND       C5        1
 PL BND       C5
 MI BND       C9
 UP BND       C9        0
 LO BND       C10       0
 LO BND       C10       3
 UP BND       C10       10
 UP BND       C12       1
 FR BND       C13
 MI BND       C14
 UP BND       C14       0
 LO BND       C18       -4
 PL BND       C18
 MI BND       C19
 LO BND       C19       -2
 UP BND       C19       0
 UP BND       C20       1
 LO BND       C22       -1000000003
 LO BND       C22       -1000000000
 UP BND       C22       1000000000
 LO BND       C24       -5
 LO BND       C24       -2
 PL BND       C24
 FX BND       C25       4
 UP BND       C26       1
 UP BND       C27       1
 UP BND       C30       1
 FR BND       C32
 FR BND       C33
 UP BND       C35       1
 LO BND       C36       -2
 UP BND       C36       -1
 UP BND       C38       1
 LI BND       C40       2.5
 UI BND       C40       9.5
 FX BND       C41       -3.5
 FX BND       C42       -5
 FR BND       C43
 UP BND       C47       1
 MI BND       C50
 UP BND       C50       3
 UP BND       C51       1
 UP BND       C52       1
 LO BND       C53       2
 UP BND       C53       9
 FR BND       C54
 UP BND       C55       1
 UP BND       C56       1
 UP BND       C58       1
 UP BND       C59       1
 UP BND       C60       6
 UP BND       C60       1
 LO BND       C61       1.5
 UP BND       C61       4
 UP BND       C62       1
 UP BND       C63       1
 UP BND       C64       1
 LO BND       C65       -7
 UP BND       C65       -6
 UP BND       C66       1
 UP BND       C67       1
 UP BND       C69       6
 UP BND       C69       1
ENDATA

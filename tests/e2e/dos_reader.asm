; A DOS program that stands for the DOS reader in the end-to-end tests, run
; as READER.EXE in a real DOS emulator. Built with "nasm -f bin" into an .EXE
; of its own (an MZ header and one segment for code, data and stack).
;
; It writes READER.OUT in its current directory, each line ending in CR LF:
;   TAIL=[<its command tail, as the program segment prefix holds it>]
;   CWD=<current drive>:\<its current directory>
;   D=\<the current directory of drive D:>          or D=none
;   LW.CHN=[<the bytes of LW.CHN>]                  or LW.CHN=none
;   D:LW.CHN=[<the bytes of D:LW.CHN>]              or D:LW.CHN=none
;   GROUP.DLU=<its messages>                        or GROUP.DLU=none
; The messages of GROUP.DLU are its lines "." before the end of its text,
; the first Ctrl-Z, as a DOS reader counts them.
; Then it creates NEWGROUP.DLU (three messages, the second holding "CHEAP
; WATCHES") and its kill list NEWGROUP.SWL ("CHEAP WATCHES"), each ended
; with a Ctrl-Z, unless a file of the name is there already. DOS makes their
; names in capitals.
; Exit code 0, or 1 when READER.OUT cannot be created.

bits 16
cpu 8086

bss_size    equ 512 + 80          ; the read buffer and the directory buffer
stack_size  equ 512

section header start=0
        db 'MZ'
        dw file_size % 512                ; bytes in the last page
        dw (file_size + 511) / 512        ; pages of the file
        dw 0                              ; relocation entries
        dw 2                              ; header paragraphs
        dw extra_paragraphs               ; memory needed beyond the image
        dw extra_paragraphs               ; and wanted
        dw 0                              ; SS, from the image's start
        dw stack_top                      ; SP
        dw 0                              ; checksum
        dw main                           ; IP
        dw 0                              ; CS, from the image's start
        dw 0x1C                           ; relocation table
        dw 0                              ; overlay
        times 32 - ($ - $$) db 0

section code follows=header vstart=0

main:
        cld
        mov ax, cs
        mov ds, ax                        ; DS: this segment; ES: the PSP

        mov ah, 0x3C                      ; create READER.OUT
        xor cx, cx
        mov dx, out_name
        int 0x21
        jc failed
        mov [out_handle], ax

        mov si, s_tail
        call put_string
        xor cx, cx
        mov cl, [es:0x80]                 ; the tail's length ...
        mov si, 0x81                      ; ... and its bytes
        mov di, buffer
        push cx
.copy:  jcxz .copied
        mov al, [es:si]
        mov [di], al
        inc si
        inc di
        dec cx
        jmp .copy
.copied:
        pop cx
        mov dx, buffer
        call put_bytes
        mov si, s_close_line
        call put_string

        mov si, s_cwd
        call put_string
        mov ah, 0x19                      ; current drive, 0 for A:
        int 0x21
        add al, 'A'
        mov [drive_text], al
        mov si, drive_text
        call put_string
        mov ah, 0x47                      ; its current directory
        xor dl, dl
        mov si, directory
        int 0x21
        mov si, directory
        call put_string
        mov si, s_line_end
        call put_string

        mov si, s_d
        call put_string
        mov ah, 0x47                      ; the current directory of D:
        mov dl, 4
        mov si, directory
        int 0x21
        jc .no_d
        mov si, s_backslash
        call put_string
        mov si, directory
        call put_string
        jmp .d_told
.no_d:  mov si, s_none
        call put_string
.d_told:
        mov si, s_line_end
        call put_string

        mov si, s_lw_chn
        mov dx, lw_chn
        call dump_file
        mov si, s_d_lw_chn
        mov dx, d_lw_chn
        call dump_file
        mov si, s_group
        mov dx, group_name
        call count_messages

        mov dx, new_group
        mov si, new_group_text
        call write_new_file
        mov dx, new_kill_list
        mov si, new_kill_list_text
        call write_new_file

        mov ah, 0x3E
        mov bx, [out_handle]
        int 0x21
        mov ax, 0x4C00
        int 0x21
failed: mov ax, 0x4C01
        int 0x21

; Writes the text at SI, then "[" + the bytes of the file named at DX + "]",
; or "none" when it cannot be opened, and a line end.
dump_file:
        push dx
        call put_string
        pop dx
        mov ax, 0x3D00
        int 0x21
        jc .none
        mov [in_handle], ax
        mov si, s_open
        call put_string
.read:  mov ah, 0x3F
        mov bx, [in_handle]
        mov cx, 512
        mov dx, buffer
        int 0x21
        jc .done
        or ax, ax
        jz .done
        mov cx, ax
        mov dx, buffer
        call put_bytes
        jmp .read
.done:  mov ah, 0x3E
        mov bx, [in_handle]
        int 0x21
        mov si, s_close_line
        jmp put_string
.none:  mov si, s_none_line
        jmp put_string

; Writes the text at SI, then the number of lines "." of the file named at
; DX before its first Ctrl-Z, or "none", and a line end. DI holds what the
; line read so far is: 0 nothing, 1 ".", 2 anything else; BP the count.
count_messages:
        push dx
        call put_string
        pop dx
        mov ax, 0x3D00
        int 0x21
        jc .none
        mov [in_handle], ax
        xor bp, bp
        xor di, di
.read:  mov ah, 0x3F
        mov bx, [in_handle]
        mov cx, 512
        mov dx, buffer
        int 0x21
        jc .end
        or ax, ax
        jz .end
        mov cx, ax
        mov si, buffer
.byte:  lodsb
        cmp al, 26
        je .end
        cmp al, 13
        je .line_end
        cmp al, 10
        je .line_end
        cmp al, '.'
        jne .other
        or di, di
        jnz .other
        mov di, 1
        jmp .next
.other: mov di, 2
        jmp .next
.line_end:
        cmp di, 1
        jne .empty
        inc bp
.empty: xor di, di
.next:  loop .byte
        jmp .read
.end:   cmp di, 1
        jne .close
        inc bp
.close: mov ah, 0x3E
        mov bx, [in_handle]
        int 0x21
        mov ax, bp
        call put_number
        mov si, s_line_end
        jmp put_string
.none:  mov si, s_none_line
        jmp put_string

; Creates the file named at DX, unless it exists, with the text at SI.
write_new_file:
        push si
        mov ah, 0x5B
        xor cx, cx
        int 0x21
        pop si
        jc .done
        push word [out_handle]
        mov [out_handle], ax
        call put_string
        mov ah, 0x3E
        mov bx, [out_handle]
        int 0x21
        pop word [out_handle]
.done:  ret

; Writes AX in decimal.
put_number:
        mov di, number_end
        mov bx, 10
.digit: xor dx, dx
        div bx
        add dl, '0'
        dec di
        mov [di], dl
        or ax, ax
        jnz .digit
        mov si, di
        ; falls through

; Writes the text at SI, up to its 0 byte.
put_string:
        mov dx, si
        xor cx, cx
.length:
        cmp byte [si], 0
        je put_bytes
        inc si
        inc cx
        jmp .length

; Writes CX bytes from DX to the output.
put_bytes:
        jcxz .done
        mov ah, 0x40
        mov bx, [out_handle]
        int 0x21
.done:  ret

out_name        db 'READER.OUT', 0
lw_chn          db 'LW.CHN', 0
d_lw_chn        db 'D:LW.CHN', 0
group_name      db 'GROUP.DLU', 0
new_group       db 'NEWGROUP.DLU', 0
new_kill_list   db 'NEWGROUP.SWL', 0
s_tail          db 'TAIL=[', 0
s_cwd           db 'CWD=', 0
drive_text      db 'X:\', 0
s_d             db 'D=', 0
s_backslash     db '\', 0
s_none          db 'none', 0
s_lw_chn        db 'LW.CHN=', 0
s_d_lw_chn      db 'D:LW.CHN=', 0
s_group         db 'GROUP.DLU=', 0
s_open          db '[', 0
s_close_line    db ']', 13, 10, 0
s_none_line     db 'none'
s_line_end      db 13, 10, 0
new_group_text  db 'From: ann', 13, 10, 'Subject: one', 13, 10, 13, 10, 'kept', 13, 10, '.', 13, 10
                db 'From: bob', 13, 10, 'Subject: two', 13, 10, 13, 10, 'CHEAP WATCHES', 13, 10, '.', 13, 10
                db 'From: cy', 13, 10, 'Subject: three', 13, 10, 13, 10, 'kept too', 13, 10, '.', 13, 10
                db 26, 0
new_kill_list_text db 'CHEAP WATCHES', 13, 10, 26, 0
out_handle      dw 0
in_handle       dw 0
number_text     times 6 db 0
number_end      db 0
image_end:

buffer          equ image_end
directory       equ image_end + 512
stack_top       equ image_end + bss_size + stack_size
file_size       equ 32 + (image_end - main)
extra_paragraphs equ (bss_size + stack_size + 15) / 16

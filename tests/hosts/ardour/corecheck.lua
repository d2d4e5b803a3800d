-- Says whether a crash recorded in an x86-64 Linux core file happened in a
-- given library, for machines without gdb. Run by ardour7-lua (plain Lua 5.3):
--
--   corecheck.lua CORE PATTERN
--
-- It reads the crashing thread's registers (the first NT_PRSTATUS note, which
-- the kernel writes for the thread that took the signal) and the file
-- mappings (NT_FILE), names the file the program counter was in, and scans
-- the live part of that thread's stack for return addresses into any file
-- whose path contains PATTERN. Prints one line:
--
--   signal=11 pc=0x... pc_file=/path matches_pc=no stack_hits=0 verdict=other
--
-- verdict=library when the PC or a stack word lies in a matching file. The
-- stack scan is a heuristic (a stale pointer in a live frame counts too), so
-- it errs towards blaming the library, which is the safe side for a test.

local path, pattern = arg[1], arg[2]
local f = io.open (path or "", "rb")
if not f or not pattern then
	print ("verdict=unknown reason=" .. (f and "no pattern" or "cannot open core"))
	os.exit (2)
end

local function read (offset, size)
	f:seek ("set", offset)
	return f:read (size) or ""
end

local header = read (0, 64)
if header:sub (1, 4) ~= "\127ELF" or header:byte (5) ~= 2 or string.unpack ("<I2", header, 17) ~= 4 then
	print ("verdict=unknown reason=not-a-64-bit-core")
	os.exit (2)
end
local phoff = string.unpack ("<I8", header, 33)
local phentsize, phnum = string.unpack ("<I2I2", header, 55)

local loads, notes = {}, {}
for i = 0, phnum - 1 do
	local ph = read (phoff + i * phentsize, phentsize)
	local ptype = string.unpack ("<I4", ph, 1)
	local offset, vaddr = string.unpack ("<I8I8", ph, 9)
	local filesz = string.unpack ("<I8", ph, 33)
	if ptype == 1 then
		loads[#loads + 1] = { offset = offset, vaddr = vaddr, size = filesz }
	elseif ptype == 4 then
		notes[#notes + 1] = read (offset, filesz)
	end
end

local prstatus, files
for _, blob in ipairs (notes) do
	local p = 1
	while p + 12 <= #blob do
		local namesz, descsz, ntype = string.unpack ("<I4I4I4", blob, p)
		local desc = p + 12 + ((namesz + 3) // 4) * 4
		local body = blob:sub (desc, desc + descsz - 1)
		if ntype == 1 and not prstatus then
			prstatus = body
		elseif ntype == 0x46494c45 and not files then
			files = {}
			local count = string.unpack ("<I8", body, 1)
			local names = 17 + count * 24
			for k = 0, count - 1 do
				local s, e = string.unpack ("<I8I8", body, 17 + k * 24)
				local name_end = body:find ("\0", names, true) or (#body + 1)
				files[#files + 1] = { start = s, stop = e, name = body:sub (names, name_end - 1) }
				names = name_end + 1
			end
		end
		p = desc + ((descsz + 3) // 4) * 4
	end
end

if not prstatus or not files then
	print ("verdict=unknown reason=no-registers-or-file-map")
	os.exit (2)
end

-- struct elf_prstatus on x86-64: pr_cursig at 12, pr_reg (user_regs_struct)
-- at 112; rip is its 17th word, rsp its 20th.
local signal = string.unpack ("<I2", prstatus, 13)
local rip = string.unpack ("<I8", prstatus, 113 + 16 * 8)
local rsp = string.unpack ("<I8", prstatus, 113 + 19 * 8)

local function file_at (address)
	for _, m in ipairs (files) do
		if address >= m.start and address < m.stop then return m end
	end
	return nil
end

local function matches (m)
	return m ~= nil and m.name:find (pattern, 1, true) ~= nil
end

local pcfile = file_at (rip)
local hits = 0
for _, seg in ipairs (loads) do
	if rsp >= seg.vaddr and rsp < seg.vaddr + seg.size then
		local from = rsp - seg.vaddr
		local stack = read (seg.offset + from, math.min (seg.size - from, 512 * 1024))
		for k = 1, #stack - 7, 8 do
			if matches (file_at (string.unpack ("<I8", stack, k))) then hits = hits + 1 end
		end
		break
	end
end

local blamed = matches (pcfile) or hits > 0
print (string.format ("signal=%d pc=0x%x pc_file=%s matches_pc=%s stack_hits=%d verdict=%s", signal, rip,
                      pcfile and pcfile.name or "?", matches (pcfile) and "yes" or "no", hits,
                      blamed and "library" or "other"))

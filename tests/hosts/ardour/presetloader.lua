ardour {
	["type"]    = "dsp",
	name        = "Zorvath Harness Preset Loader",
	category    = "Utility",
	license     = "MIT",
	author      = "Zorvath",
	description = [[Loads a preset into the Zorvath insert of the track "Zorvath test" from the process thread, for the Ardour harness: when its "request" control changes to N, it loads the N-th preset the plug-in lists (PluginInfo:get_presets), then sets "done" to N (or to -N when there is no such preset or it did not load). Audio passes unchanged. Ardour 7.3's VST3Plugin::load_preset holds the plug-in's process lock while the plug-in restores its state, and the restartComponent call that JUCE makes from there takes the same lock again unless it comes from a process thread: called from anywhere else it never returns.]]
}

function dsp_ioconfig ()
	return { { audio_in = -1, audio_out = -1 } }
end

function dsp_params ()
	return {
		{ ["type"] = "input", name = "request", min = 0, max = 1000, default = 0, integer = true },
		{ ["type"] = "output", name = "done", min = -1000, max = 1000 },
	}
end

local last = 0

local function zorvath ()
	local route = Session:route_by_name ("Zorvath test")
	if route:isnil () then return nil end
	for i = 0, 16 do
		local proc = route:nth_plugin (i)
		if proc:isnil () then break end
		if proc:display_name ():find ("Zorvath", 1, true) then return proc:to_insert ():plugin (0) end
	end
	return nil
end

function dsp_run (ins, outs, n_samples)
	local ctrl = CtrlPorts:array ()
	local want = math.floor (ctrl[1] + 0.5)
	if want ~= last then
		last = want
		local plugin = zorvath ()
		local ok = false
		if plugin then
			local i = 0
			for record in plugin:get_info ():get_presets (false):iter () do
				i = i + 1
				if i == want then ok = plugin:load_preset (record) end
			end
		end
		ctrl[2] = ok and want or -want
	end
	for c = 1, #ins do
		if ins[c] ~= outs[c] then ARDOUR.DSP.copy_vector (outs[c], ins[c], n_samples) end
	end
end

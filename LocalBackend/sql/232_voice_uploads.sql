set client_min_messages = warning;
-- Every recording the web API stored: whose it is (for the per-user quota), what it was sent for,
-- and when, so that a file no row refers to can be removed once its uploader has had time to save
-- the row that holds it. Only the server's own connection reads or writes it. Safe to run again.

create table if not exists public.planner_voice_uploads (
  file_name text primary key,
  url text not null unique,
  -- No reference to the account: a deleted account's files still go once nothing holds them.
  user_id uuid not null,
  card_id uuid,
  idea_id uuid,
  bytes bigint not null check (bytes > 0),
  created_at timestamptz not null default now(),
  check ((card_id is null) <> (idea_id is null))
);
create index if not exists planner_voice_uploads_user on public.planner_voice_uploads (user_id);
create index if not exists planner_voice_uploads_created on public.planner_voice_uploads (created_at);
-- Row-level security with no policy: the request roles see and change nothing here.
alter table public.planner_voice_uploads enable row level security;

-- Looked up when a recording may go: does any row still hold its address?
create index if not exists planner_card_voice_notes_url on public.planner_card_voice_notes (url);
create index if not exists planner_ideas_voice_url on public.planner_ideas (voice_url) where voice_url is not null;
create index if not exists planner_cards_shoot_notes_voice_url on public.planner_cards (shoot_notes_voice_url)
  where shoot_notes_voice_url is not null;
create index if not exists planner_cards_script_voice_url on public.planner_cards (script_voice_url)
  where script_voice_url is not null;
